// The framing of whole jobs written by inkfilter: draft A4 pages hold their
// tails back until the next page starts, other jobs do not.
#include <gtest/gtest.h>

#include <string>

#include "tests/filter/FilterTestSupport.h"
#include "tests/support/CommandStream.h"

namespace qn {
namespace {

// A4 at draft: 1190 x 1694 pixels; printable length 827 pt = 6892 dots.
constexpr int kWidth = 1190;
constexpr int kHeight = 1694;
constexpr std::uint32_t kTailStart = 160 * (6892 / 4) - 45120;  // 230560
constexpr std::uint32_t kDraftStep = 94 * 160;                  // feed of one draft block

class FramingEndToEndTest : public ::testing::Test {
  protected:
    test::RunResult Run(const std::string& settings, int pages, int width, int height) {
        const std::string pi = dir.File("paperinf", "A4:A4\t4760\t6779\nLegal:Legal\t4905\t8164\n");
        const std::string rc = dir.File("rc", "[QX121]\n" + settings);
        std::string input;
        for (int p = 0; p < pages; ++p) {
            // A dark bar over the whole page height, so that every block holds ink.
            std::string raster;
            const std::string line =
                std::string(static_cast<std::size_t>(width / 2) * 3, '\x20') +
                std::string(static_cast<std::size_t>(width - width / 2) * 3, '\xFF');
            for (int y = 0; y < height; ++y) raster += line;
            input += test::PpmPage(width, height, raster);
        }
        const std::string in = dir.File("pages.ppm", input);
        return test::RunProgram({QN_INKFILTER, "-pi", pi, "-rc", rc, in});
    }
    test::TempDir dir;
};

TEST_F(FramingEndToEndTest, DraftA4HoldsEachTailUntilTheNextPage) {
    const test::RunResult r = Run("RResolution=Draft\nPaperType=A4\n", 2, kWidth, kHeight);
    ASSERT_EQ(r.nExitStatus, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "INFO: The printer is ready to print.\n");
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    ASSERT_EQ(s.sheets.size(), 2u);

    // Page 1: its output reaches the printer up to the block whose feed
    // passes the tail position; the rest follows "t" at the start of page 2,
    // its form feed with a zero byte after it.
    const test::ParsedSheet& first = s.sheets[0];
    ASSERT_TRUE(first.bMarker);
    EXPECT_GT(first.nFeedAtMarker, kTailStart);
    EXPECT_LE(first.nFeedBeforeLastFeed, kTailStart);
    EXPECT_LE(first.nFeedAtMarker, kTailStart + kDraftStep);
    EXPECT_GT(first.nFeed, first.nFeedAtMarker);
    EXPECT_TRUE(first.bHeldFormFeed);

    // Page 2: the final flush writes its tail without "t", then ESC @.
    const test::ParsedSheet& second = s.sheets[1];
    EXPECT_FALSE(second.bMarker);
    EXPECT_TRUE(second.bHeldFormFeed);
    EXPECT_EQ(second.nFeed, first.nFeed);
    EXPECT_EQ(test::Hex(r.sOut.substr(r.sOut.size() - 4)),
              test::Hex(std::string("\x0C\x00\x1B\x40", 4)));
    EXPECT_EQ(r.sOut.find(std::string("\x0C\x00\x1B\x7C", 4)),
              r.sOut.rfind(std::string("\x0C\x00\x1B\x7C", 4)));
}

TEST_F(FramingEndToEndTest, OtherJobsAreNotBuffered) {
    for (const char* settings :
         {"RResolution=Draft\nPaperType=Legal\n", "RResolution=Fast\nPaperType=A4\n"}) {
        const bool legal = std::string(settings).find("Legal") != std::string::npos;
        const int divisor = legal ? 4 : 2;
        const test::RunResult r =
            Run(settings, 1, (legal ? 4905 : 4760) / divisor, (legal ? 8164 : 6779) / divisor);
        ASSERT_EQ(r.nExitStatus, 0) << r.sErr;
        const test::ParsedStream s = test::ParseCommandStream(r.sOut);
        ASSERT_TRUE(s.bOk) << s.error;
        // A buffered single page would end in the held form feed 0C 00.
        ASSERT_EQ(s.sheets.size(), 1u);
        EXPECT_FALSE(s.sheets[0].bHeldFormFeed) << settings;
        EXPECT_EQ(test::Hex(r.sOut.substr(r.sOut.size() - 3)),
                  test::Hex(std::string("\x0C\x1B\x40", 3)));
    }
}

}  // namespace
}  // namespace qn
