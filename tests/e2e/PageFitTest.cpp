// Pages of another size than the printable area, and pages the input cuts
// short, through the real programs. Each job is compared byte for byte with
// the job of the page the filter should have made of it (the printable area
// cut out of the page, white where the page has nothing), so every dot is
// where it belongs and the stream stays in step for the pages after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// A page of width x height pixels whose every pixel says where it is, so a
// page placed one dot off prints differently.
struct Page {
    int nWidth = 0;
    int nHeight = 0;
    std::string raster;  // RGB bytes

    static Page Pattern(int width, int height, int seed) {
        Page p{width, height, std::string(static_cast<std::size_t>(width) * height * 3, '\0')};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                p.raster[at] = static_cast<char>((x * 5 + seed) & 0xFF);
                p.raster[at + 1] = static_cast<char>((y * 3 + x / 16 * 40) & 0xFF);
                p.raster[at + 2] = static_cast<char>(((x ^ y) + seed * 7) & 0xFF);
            }
        }
        return p;
    }

    // The width x height area whose first pixel is page pixel (x0, y0),
    // white where the page has nothing.
    Page Area(int width, int height, int x0, int y0) const {
        Page a{width, height, std::string(static_cast<std::size_t>(width) * height * 3, '\xFF')};
        for (int y = 0; y < height; ++y) {
            const int py = y + y0;
            if (py < 0 || py >= nHeight) continue;
            for (int x = 0; x < width; ++x) {
                const int px = x + x0;
                if (px < 0 || px >= nWidth) continue;
                const std::size_t from = (static_cast<std::size_t>(py) * nWidth + px) * 3;
                const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 3;
                a.raster.replace(to, 3, raster, from, 3);
            }
        }
        return a;
    }

    std::string Ppm() const {
        return "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n" + raster;
    }
};

// Runs the job of `pages` (PPM bytes); its result.
test::RunResult PrintPages(JobDir& job, const Settings& settings, const std::string& pages,
                           const std::string& name) {
    const std::string path = (job.Dir() / name).string();
    test::WriteFile(path, pages);
    return job.Print(settings, path);
}

constexpr const char* kReady = "INFO: The printer is ready to print.\n";

// Pages of the whole sheet are cut out at the job's margins (14 pt from the
// top, 16 pt from the left, from the right when mirrored): PhotoL at Draft,
// a 476 x 691 printable area on a 525 x 750 sheet. Pages of any other size
// are centred, cropped and padded, with one warning for the job: a small
// paper of 64 x 48 dots at Draft. Each job has an exact page after the odd
// one (and the odd one again), so the stream must stay in step.
struct PlacementCase {
    const char* what;
    const char* paper;
    bool bMirror;
    int width, height;  // the printable area
    int pageWidth, pageHeight;
    int x0, y0;  // page pixel at the area's first dot
    bool bWarning;
};

constexpr PlacementCase kPlacements[] = {
    {"whole sheet", "PhotoL", false, 476, 691, 526, 750, 33, 29, false},
    {"whole sheet mirrored", "PhotoL", true, 476, 691, 526, 750, 17, 29, false},
    {"whole sheet as rounded", "PhotoL", false, 476, 691, 523, 752, 33, 29, false},
    {"one line too tall", "A4", false, 64, 48, 64, 49, 0, 0, true},
    {"larger", "A4", false, 64, 48, 90, 75, 13, 13, true},
    {"smaller", "A4", false, 64, 48, 41, 20, -11, -14, true},
    {"narrower and taller", "A4", false, 64, 48, 51, 60, -6, 6, true},
    {"not the sheet of this paper", "A4", false, 64, 48, 526, 750, 231, 351, true},
};

class E2ePagePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(E2ePagePlacement, PageOfAnotherSizeIsPlacedOnThePrintableArea) {
    const PlacementCase& c = GetParam();
    JobDir job("A4:small page\t256\t192\nPhotoL:Photo L 89 x 127 mm\t1905\t2764\n");
    {
        const Settings settings = {{"PaperType", c.paper},
                                   {"RResolution", "Draft"},
                                   {"MirrorPrint", c.bMirror ? "ON" : "OFF"}};
        const Page page = Page::Pattern(c.pageWidth, c.pageHeight, 1);
        const Page exact = Page::Pattern(c.width, c.height, 2);
        const std::string placed = page.Area(c.width, c.height, c.x0, c.y0).Ppm();
        // The large pages once, the small ones twice.
        const bool twice = c.pageWidth * c.pageHeight < 10000;
        const test::RunResult got = PrintPages(
            job, settings, page.Ppm() + exact.Ppm() + (twice ? page.Ppm() : ""), "odd.ppm");
        const test::RunResult want =
            PrintPages(job, settings, placed + exact.Ppm() + (twice ? placed : ""), "placed.ppm");
        ASSERT_EQ(want.nExitStatus, 0) << want.sErr;
        EXPECT_EQ(want.sErr, kReady);
        EXPECT_EQ(got.nExitStatus, 0) << got.sErr;
        const std::string warning =
            "WARNING: Page 1 is " + std::to_string(c.pageWidth) + "x" +
            std::to_string(c.pageHeight) + " pixels, the printable area " +
            std::to_string(c.width) + "x" + std::to_string(c.height) +
            ": pages of another size are centred, cropped and padded with white.\n";
        EXPECT_EQ(got.sErr, (c.bWarning ? warning : "") + kReady);
        EXPECT_TRUE(got.sOut == want.sOut) << "the streams differ";
        const StreamView view = job.View(got.sOut, {}, false);
        EXPECT_EQ(view.nStatus, 0) << view.sErr;
        EXPECT_EQ(view.aSheets.size(), twice ? 3u : 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2ePagePlacement, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& param) {
                             std::string name = param.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A page the input cuts short is finished as a whole sheet: the lines that
// came, the rest white, the page's end and its form feed; one line says how
// much came, and the job ends as it would after that page. At every
// resolution class, and with copies made from the spool file.
struct CutCase {
    const char* resolution;
    int divisor;
    const char* copies;
};

constexpr CutCase kCuts[] = {
    {"Draft", 4, "1"}, {"Fast", 2, "1"},    {"Normal", 1, "1"}, {"Fine", 1, "1"},
    {"Photo", 1, "1"}, {"Highest", 1, "1"}, {"Normal", 1, "2"},
};

class E2eCutPage : public ::testing::TestWithParam<CutCase> {};

TEST_P(E2eCutPage, PageCutShortIsFinished) {
    const CutCase& c = GetParam();
    JobDir job("A4:tall narrow page\t128\t1100\n");
    {
        const Settings settings = {
            {"PaperType", "A4"}, {"RResolution", c.resolution}, {"Copies", c.copies}};
        const int width = 128 / c.divisor;
        const int height = 1100 / c.divisor;
        const Page page = Page::Pattern(width, height, 3);
        for (const int lines : {height * 3 / 5, height - 3}) {
            SCOPED_TRACE(std::to_string(lines) + " lines");
            // The cut falls inside a line: its first bytes still print.
            const std::size_t partial = 7;
            const std::string full = page.Ppm();
            const std::size_t headerSize = full.size() - page.raster.size();
            const std::string cut =
                full.substr(0, headerSize + static_cast<std::size_t>(lines) * width * 3 + partial);
            Page whiteAfter = page;
            std::fill(
                whiteAfter.raster.begin() + static_cast<std::ptrdiff_t>(cut.size() - headerSize),
                whiteAfter.raster.end(), '\xFF');

            const test::RunResult got = PrintPages(job, settings, cut, "cut.ppm");
            const test::RunResult want = PrintPages(job, settings, whiteAfter.Ppm(), "white.ppm");
            ASSERT_EQ(want.nExitStatus, 0) << want.sErr;
            EXPECT_EQ(got.nExitStatus, 0);
            EXPECT_EQ(got.sErr, "ERROR:   Reading pixels failed: the input ended after " +
                                    std::to_string(lines) + " of the page's " +
                                    std::to_string(height) +
                                    " lines; the rest is printed white.\n" + kReady);
            EXPECT_TRUE(got.sOut == want.sOut) << "the streams differ";
            const StreamView view = job.View(got.sOut, {}, false);
            EXPECT_EQ(view.nStatus, 0) << view.sErr;
            EXPECT_EQ(view.aSheets.size(), std::string(c.copies) == "2" ? 2u : 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, E2eCutPage, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& param) {
                             return std::string(param.param.resolution) + "_copies" +
                                    param.param.copies;
                         });

}  // namespace
}  // namespace qn::e2e
