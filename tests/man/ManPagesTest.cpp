// The manual pages as `cmake --install` puts them into the test tree: each
// renders without a warning, every model name has the page of inkconfig,
// and every option (and setting) that a program's own usage text lists
// appears in its page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "family/Family.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = fs::path(QN_BINARY_DIR) / "stage";
const fs::path kMan1 = kStage / "share/man/man1";

struct ProgramRun {
    int nStatus = -1;
    std::string sOut;
    std::string sErr;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a shell command line with both outputs caught in temporary files.
// ctest runs the tests of this file side by side, each in a process of its
// own, so the names carry the process id: shared names let one test read
// what another one's command wrote.
ProgramRun Shell(const std::string& command) {
    const fs::path dir = fs::path(::testing::TempDir());
    const std::string stem = "man-test-" + std::to_string(::getpid());
    const fs::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
    const int rc =
        std::system((command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    ProgramRun run;
    run.nStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.sOut = ReadText(out);
    run.sErr = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// The page as plain text: no bold or underline, every minus a "-".
std::string Rendered(const std::string& page) {
    const ProgramRun run = Shell("groff -man -Tascii -P-cbou '" + (kMan1 / page).string() + "'");
    EXPECT_EQ(run.nStatus, 0) << page << ": " << run.sErr;
    return run.sOut;
}

bool HasWord(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto edge = [&](std::size_t i) {
            const char c = text[i];
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        };
        if ((at == 0 || edge(at - 1)) &&
            (at + word.size() == text.size() || edge(at + word.size())))
            return true;
    }
    return false;
}

TEST(ManPages, EveryPageRendersWithoutAWarning) {
    for (const char* page : {"inkfilter.1", "inkconfig.1", "inkview.1"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(fs::is_regular_file(kMan1 / page)) << "not installed";
        const ProgramRun run = Shell("groff -man -Tutf8 -ww -z '" + (kMan1 / page).string() + "'");
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.sErr, "");
    }
}

TEST(ManPages, EveryModelNameHasThePageOfInkconfig) {
    for (const qn::family::Model& model : qn::family::kModels) {
        const fs::path link = kMan1 / ("inkconfig" + std::string(model.pszDirName) + ".1");
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), "inkconfig.1") << link;
        EXPECT_TRUE(fs::equivalent(link, kMan1 / "inkconfig.1")) << link;
    }
}

// inkfilter has no usage text: its page names the command line as it is.
TEST(ManPages, InkfiltersPageShowsItsCommandLine) {
    const std::string page = Rendered("inkfilter.1");
    EXPECT_NE(page.find("inkfilter -pi paperinf -rc rcfile [pages]"), std::string::npos) << page;
    EXPECT_NE(page.find("There is no help option"), std::string::npos);
    for (const char* word : {"TMPDIR", "INKFILTER_THREADS", "INKFILTER_READ_AHEAD",
                             "INKFILTER_HELD_OUTPUT", "EXIT STATUS", "gs -q", "inkview job.prn"})
        EXPECT_NE(page.find(word), std::string::npos) << word;
}

// Every option of the usage text, its key and every setting it lists.
TEST(ManPages, InkconfigsPageHasEveryOptionAndSettingOfItsUsage) {
    const ProgramRun usage = Shell("'" + (kStage / "bin/inkconfigqx121").string() + "'");
    ASSERT_EQ(usage.nStatus, 0) << usage.sErr;
    const std::string page = Rendered("inkconfig.1");
    const std::regex option(R"(^ (-\S+)\s*: (\S+)$)"), setting(R"(^   (\S+)\s*: .*$)");
    int options = 0, settings = 0;
    std::istringstream lines(usage.sOut);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, option)) {
            ++options;
            EXPECT_TRUE(HasWord(page, m[1])) << "option " << m[1];
            EXPECT_TRUE(HasWord(page, m[2])) << "key " << m[2];
        } else if (std::regex_match(line, m, setting) && m[1] != "numerical") {
            ++settings;
            EXPECT_TRUE(HasWord(page, m[1])) << "setting " << m[1];
        }
    }
    EXPECT_EQ(options, 20);  // every item but Language, -feed included
    EXPECT_GT(settings, 40);
}

// Every option the help text lists, in the page made from it.
TEST(ManPages, InkviewsPageHasEveryOptionOfItsHelp) {
    const ProgramRun help = Shell("'" + (kStage / "bin/inkview").string() + "' --help");
    ASSERT_EQ(help.nStatus, 0) << help.sErr;
    const std::string page = Rendered("inkview.1");
    const std::size_t from = help.sOut.find("\nOPTIONS\n");
    const std::size_t to = help.sOut.find("\n", help.sOut.find("\nEXIT STATUS\n") + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string optionsPart = help.sOut.substr(from, to - from);
    const std::regex option(R"((^|[\s,\[])(--?[a-z][a-z-]*))");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(optionsPart.begin(), optionsPart.end(), option);
         it != std::sregex_iterator(); ++it)
        seen.insert((*it)[2]);
    EXPECT_GT(seen.size(), 20u);
    for (const std::string& o : seen) EXPECT_TRUE(HasWord(page, o)) << o;
    for (const char* section : {"SYNOPSIS", "THE SIMULATED PRINT", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

}  // namespace
