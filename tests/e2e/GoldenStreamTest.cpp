// Golden streams: two tiny jobs whose whole command stream is checked in as
// a hex listing (tests/e2e/golden/*.hex) and compared byte for byte. Any
// change to the bytes inkfilter writes shows here first.
//
// Every run writes the streams it got to <build>/tests/e2e/golden-actual/.
// When a change of the output is intended, accept it with
//     sh tools/update-golden.sh [BUILD_DIR]
// and review it with git diff tests/e2e/golden/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGoldenPapers =
    "A4:golden tiny page\t64\t48\n"
    "A5:golden small page\t96\t64\n";

struct GoldenJob {
    const char* pszName;
    const char* pszPaper;
    const char* pszResolution;
    const char* pszDocument;
    const char* pszPattern;
};

constexpr GoldenJob kGoldenJobs[] = {
    {"draft-a4-ramp", "A4", "Draft", "Photo", "ramp"},      // 16 x 12 pixels, page buffering on
    {"normal-a5-chart", "A5", "Normal", "Photo", "chart"},  // 96 x 64 pixels, two-bit dots
};

TEST(E2eGoldenStream, TinyJobsMatchTheirCheckedInStreams) {
    const fs::path actualDir = fs::path(QN_BINARY_DIR) / "tests" / "e2e" / "golden-actual";
    fs::create_directories(actualDir);
    for (const GoldenJob& g : kGoldenJobs) {
        SCOPED_TRACE(g.pszName);
        JobDir job(kGoldenPapers);
        const std::string page =
            job.MakePages("page", g.pszPaper, g.pszResolution, {"--pattern", g.pszPattern});
        const test::RunResult print = job.Print({{"PaperType", g.pszPaper},
                                                 {"RResolution", g.pszResolution},
                                                 {"Document", g.pszDocument}},
                                                page);
        ASSERT_EQ(print.nExitStatus, 0) << print.sErr;
        test::WriteFile(actualDir / (std::string(g.pszName) + ".hex"), HexDump(print.sOut));

        const fs::path goldenPath =
            fs::path(QN_TEST_DATA_DIR) / "golden" / (std::string(g.pszName) + ".hex");
        std::string golden;
        if (!fs::exists(goldenPath)) {
            ADD_FAILURE() << goldenPath << " is missing; run tools/update-golden.sh";
        } else if (!ParseHexDump(test::ReadFile(goldenPath), &golden)) {
            ADD_FAILURE() << goldenPath << " is not a hex listing";
        } else if (print.sOut != golden) {
            const auto diff =
                std::mismatch(print.sOut.begin(), print.sOut.end(), golden.begin(), golden.end());
            ADD_FAILURE() << "the stream differs from " << goldenPath << " first at byte "
                          << (diff.first - print.sOut.begin()) << " (sizes " << print.sOut.size()
                          << " and " << golden.size() << "); the new stream is in " << actualDir;
        }
        const StreamView view = job.View(print.sOut, {}, false);
        EXPECT_EQ(view.nStatus, 0) << view.sErr;
    }
}

}  // namespace
}  // namespace qn::e2e
