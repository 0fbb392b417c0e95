// inkview's overview shows the page on its sheet: A4 and Letter at every
// quality give a picture of the sheet's size (Draft and Fast too, whose lines
// are further apart than their dots), with the print where the paper's
// margins put it (16 pt from the left, 14 pt from the top) on white paper; a
// borderless page runs off the sheet's edge, and the summary says so.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// A black square of 240 x 240 dots at 600 dpi on a printable area of that
// size: 24 x 24 pixels of the overview at 60 pixels per inch.
constexpr int kSquare600 = 240;
constexpr int kDpi = 60;

struct Sheet {
    const char* pszPaper;
    int nWidth, nHeight;  // the overview, pixels
};

// The sheets at 60 pixels per inch: A4 8.26 x 11.69 in, Letter 8.5 x 11 in.
constexpr Sheet kSheets[] = {{"A4", 496, 702}, {"Letter", 510, 660}};

std::string BlackPage(int width, int height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           std::string(static_cast<std::size_t>(width) * height * 3, '\0');
}

// Prints a black page of width x height dots at 600 dpi (the whole printable
// area) on `paper` at `quality`; the overview picture and the summary.
Picture Overview(const char* paper, const char* quality, int width, int height,
                 std::string* summary) {
    JobDir job(std::string(paper) + ":overview page\t" + std::to_string(width) + "\t" +
               std::to_string(height) + "\n");
    const int scale = std::string(quality) == "Draft" ? 4 : std::string(quality) == "Fast" ? 2 : 1;
    const std::string pages = (job.Dir() / "black.ppm").string();
    test::WriteFile(pages, BlackPage(width / scale, height / scale));
    const test::RunResult print =
        job.Print({{"PaperType", paper}, {"RResolution", quality}, {"ColorOrMono", "Mono"}}, pages);
    EXPECT_EQ(print.nExitStatus, 0) << print.sErr;
    const std::string stream = (job.Dir() / "black.prn").string();
    test::WriteFile(stream, print.sOut);
    const std::string prefix = (job.Dir() / "black").string();
    const test::RunResult view =
        test::RunProgram({InkviewPath(), stream, "--out", prefix, "--images", "print", "--format",
                          "pnm", "--overview", std::to_string(kDpi)});
    EXPECT_EQ(view.nExitStatus, 0) << view.sErr;
    *summary = view.sOut;
    Picture picture;
    EXPECT_TRUE(ReadPicture(prefix + "-p1-overview.ppm", &picture)) << "no overview";
    return picture;
}

TEST(SheetOverview, EveryQualityShowsTheSheetWithThePrintAtItsMargins) {
    // The printable area's corner: 16/72 and 14/72 inch, 13.3 and 11.7 pixels.
    const int left = static_cast<int>(std::floor(16.0 / 72 * kDpi));
    const int top = static_cast<int>(std::floor(14.0 / 72 * kDpi));
    const int side = kSquare600 * kDpi / 600;
    for (const Sheet& sheet : kSheets)
        for (const char* quality : {"Draft", "Fast", "Normal", "Fine", "Photo", "Highest"}) {
            SCOPED_TRACE(std::string(sheet.pszPaper) + " " + quality);
            std::string summary;
            const Picture p = Overview(sheet.pszPaper, quality, kSquare600, kSquare600, &summary);
            ASSERT_EQ(p.nWidth, sheet.nWidth);
            ASSERT_EQ(p.nHeight, sheet.nHeight);
            // Black prints at 75 % of the paper from Fine on (docs/QUALITIES.md).
            EXPECT_LT(p.At(left + side / 2, top + side / 2), 200) << "the square's middle";
            EXPECT_LT(p.At(left + 2, top + 2), 200) << "its top left";
            EXPECT_EQ(p.At(left - 1, top + side / 2), 255) << "left of it";
            EXPECT_EQ(p.At(left + side / 2, top - 1), 255) << "above it";
            EXPECT_EQ(p.At(left + side + 2, top + side / 2), 255) << "right of it";
            EXPECT_EQ(p.At(p.nWidth - 1, p.nHeight - 1), 255) << "the paper's far corner";
            EXPECT_EQ(summary.find("; borderless"), std::string::npos) << summary;
            EXPECT_EQ(summary.find("runs off"), std::string::npos) << summary;
        }
}

// A borderless A4 page is as wide as its paper's bleed area, 5175 dots, and
// its margins are 106 dots less than the paper's: 26 dots from the left, so
// its print runs 241 dots past the sheet's right edge.
TEST(SheetOverview, ABorderlessPageRunsOffTheSheet) {
    for (const char* quality : {"Fast", "Normal", "Photo"}) {
        SCOPED_TRACE(quality);
        std::string summary;
        const Picture p = Overview("QnA4_B", quality, 5175, kSquare600, &summary);
        ASSERT_EQ(p.nWidth, 496);
        ASSERT_EQ(p.nHeight, 702);
        const int middle = kSquare600 * kDpi / 600 / 2;
        EXPECT_EQ(p.At(1, middle), 255) << "the left margin";
        EXPECT_LT(p.At(3, middle), 200);
        EXPECT_LT(p.At(p.nWidth - 1, middle), 200) << "the right edge";
        EXPECT_EQ(p.At(p.nWidth / 2, 3 * middle), 255) << "below the print";
        EXPECT_NE(summary.find("; borderless; the print runs off the right edge"),
                  std::string::npos)
            << summary;
    }
}

}  // namespace
}  // namespace qn::e2e
