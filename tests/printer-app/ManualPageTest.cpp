// The manual page quarnel-printer-app(8) as the test install puts it into the
// build tree: it renders without a warning and names every sub-command and
// option of the program's help, and every vendor option of a job with the
// resource-file setting it becomes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "printer-app/EngineSettings.h"
#include "printer-app/VendorOptions.h"
#include "tests/support/RunProgram.h"

namespace qn::papp {
namespace {

const std::string kPage = std::string(QN_STAGE_DIR) + "/share/man/man8/quarnel-printer-app.8";

// The page as plain text: no bold or underline, every minus a "-".
std::string Rendered() {
    const test::RunResult run =
        test::RunProgram({"/usr/bin/groff", "-man", "-Tascii", "-P-cbou", kPage});
    EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
    return run.sOut;
}

TEST(ManualPage, RendersWithoutAWarning) {
    const test::RunResult run =
        test::RunProgram({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", kPage});
    EXPECT_EQ(run.nExitStatus, 0);
    EXPECT_EQ(run.sErr, "");
}

TEST(ManualPage, NamesEverySubCommandAndOptionOfTheHelp) {
    const test::RunResult help = test::RunProgram({QN_PRINTER_APP, "--help"});
    ASSERT_EQ(help.nExitStatus, 0) << help.sErr;
    const std::string page = Rendered();
    // "  add PRINTER      Add a printer." and "  -d PRINTER       Specify printer."
    const std::regex entry(R"(\n  (-?[a-z]+)[ \n])");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(help.sOut.begin(), help.sOut.end(), entry);
         it != std::sregex_iterator(); ++it) {
        seen.insert((*it)[1]);
    }
    EXPECT_GT(seen.size(), 20u) << help.sOut;
    for (const std::string& word : seen) {
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + word + "([^a-z-]|$)")))
            << word;
    }
}

TEST(ManualPage, NamesEveryVendorOptionWithItsSetting) {
    const std::string page = Rendered();
    for (const VendorOption& option : VendorOptions()) {
        EXPECT_NE(page.find(option.pszName), std::string::npos) << option.pszName;
        SettingsRecord record;
        const std::string key = record.Item(option.nParam).pszKey;
        EXPECT_NE(page.find(key), std::string::npos) << option.pszName << ": " << key;
    }
}

}  // namespace
}  // namespace qn::papp
