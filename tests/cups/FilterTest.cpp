// rastertoqx run as CUPS runs it (the PPD in $PPD, the job's options in
// argv[5], CUPS raster on standard input), without a scheduler: where each
// page lands, that every option reaches the engine as its resource-file
// setting, copies, a cancel with SIGTERM, and damaged input.
#include <cups/ppd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "family/FamilyLookups.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

// What one run of the filter leaves to check: its exit status and streams, and the state of its
// spool directory once it has ended.
struct FilterRun {
    RunResult result;
    std::vector<std::string> aLeftovers;  // files left in the filter's TMPDIR
};

// A private directory for one test, with the filter's TMPDIR as a subdirectory. Input files and
// decoded pages are kept outside that subdirectory, so whatever is found in it was put there by
// the program run with it as TMPDIR.
class FilterJob {
  public:
    FilterJob() { fs::create_directory(Spool()); }
    fs::path Spool() const { return dir_ / "spool"; }
    const TempDir& Dir() const { return dir_; }

    // Runs the filter to its end with the raster as standard input. The arguments are job number,
    // user, title, copies and options, with no file name after them. An empty ppd stands for the
    // PPD of the model; a path given there replaces it and makes model irrelevant.
    FilterRun Run(const std::string& raster, const std::string& options, int copies = 1,
                  const std::string& model = "qx105", const std::string& ppd = "") {
        // The counter goes up here, before it is used again as the job number below, so file name
        // and job number agree and a second run doesn't overwrite the first input.
        const std::string input = (dir_ / ("job-" + std::to_string(++runs_) + ".ras")).string();
        WriteFile(input, raster);
        FilterRun run;
        run.result = RunCommand(
            {InstalledFilterPath(), std::to_string(runs_), "tester", "title",
             std::to_string(copies), options},
            input, {"PPD=" + (ppd.empty() ? PpdPath(model) : ppd), "TMPDIR=" + Spool().string()});
        // The spool is not emptied between runs of the same job object, so a file left by one run
        // would be listed again by the next.
        for (const auto& entry : fs::directory_iterator(Spool())) {
            run.aLeftovers.push_back(entry.path().string());
        }
        return run;
    }

  private:
    TempDir dir_;
    int runs_ = 0;
};

// --- Where the page lands ---------------------------------------------------

struct PlacementCase {
    const char* pszName;
    const char* pszQuality;
    // Where the raster lies, relative to the printable area's corner, in
    // pixels; and its size: 0 for the printable size, else this fraction.
    int nShiftX;
    int nShiftY;
    // A factor of 0.6 keeps 60 percent of both width and height, cut to whole pixels, while the
    // raster's first pixel stays where the shift puts it.
    double fSizeFactor;
    // When set, the shifts and the size factor are not read.
    bool bWholeSheet;  // the raster is the whole sheet, without imaging box
};

// GoogleTest finds this overload by argument type and shows the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.pszName;
}

class FilterPlacement : public ::testing::TestWithParam<PlacementCase> {};

// A black square one inch from the printable area's corner, half an inch
// wide: its dots land on exactly those printer dots, whatever the raster
// covers; nothing is stretched.
TEST_P(FilterPlacement, BlackSquareLandsOnItsDots) {
    const PlacementCase& c = GetParam();
    const int dpi = DpiOf(c.pszQuality);
    const Paper a4 = PaperOf("qx105", "A4");
    RasterPage page = PrintableAreaPage(a4, dpi);
    // The printable size is saved now because the branches below may shrink or enlarge the page,
    // while the expectations stay tied to the printable area.
    const int printableW = page.nWidth;
    const int printableH = page.nHeight;
    int originX = 0;  // printable position of the raster's first pixel
    int originY = 0;
    if (c.bWholeSheet) {
        page.nWidth = static_cast<int>(a4.fWidth * dpi / 72);
        page.nHeight = static_cast<int>(a4.fLength * dpi / 72);
        // An all-zero box is how this raster says it has no imaging box.
        for (double& v : page.aImagingBox) v = 0;
        // The sheet's corner lies left of and above the printable area, hence the minus signs.
        // With a left margin of 12 points at 300 dpi, originX is -50, and the square one inch into
        // the printable area starts at raster pixel 300 + 50 = 350.
        originX = -static_cast<int>(std::lround(a4.aArea[0] * dpi / 72));
        originY = -static_cast<int>(std::lround((a4.fLength - a4.aArea[3]) * dpi / 72));
    } else {
        originX = c.nShiftX;
        originY = c.nShiftY;
        // Pixels become points: 37 pixels at 300 dpi are 8.88 points, 51 are 12.24. The left edge
        // grows, but the top edge falls, because PPD coordinates rise upward while raster rows run
        // downward. The right and bottom edges stay as they were, even when the raster is made
        // smaller below.
        page.aImagingBox[0] += c.nShiftX * 72.0 / dpi;
        page.aImagingBox[3] -= c.nShiftY * 72.0 / dpi;
        if (c.fSizeFactor > 0) {
            page.nWidth = static_cast<int>(page.nWidth * c.fSizeFactor);
            page.nHeight = static_cast<int>(page.nHeight * c.fSizeFactor);
        }
    }
    // One inch is dpi pixels, so subtracting the origin turns a printable position into a raster
    // one. For the shift of 37 pixels at 300 dpi the square starts at raster column 263.
    const int x = dpi - originX;  // the square in raster pixels
    const int y = dpi - originY;
    page.aRects.push_back({x, y, dpi / 2, dpi / 2, {0, 0, 0}});
    // Two squares that fall outside the printable area: cut off, never printed.
    page.aRects.push_back({-originX - 40, y, 20, 20, {0, 0, 0}});
    // This one starts 20 rows below the last printable row and the other 40 columns left of the
    // first printable one. Where the raster doesn't reach that far, they lie outside the raster as
    // well. Ink from either would widen the box measured below.
    page.aRects.push_back({x, -originY + printableH + 20, 20, 20, {0, 0, 0}});

    FilterJob job;
    const FilterRun run =
        job.Run(MakeRaster({page}), std::string("PageSize=A4 QnQuality=") + c.pszQuality);
    // Fatal checks are used where the following steps need the result: a failed run has no stream
    // worth decoding, and aSheets[0] needs a sheet.
    ASSERT_EQ(run.result.nExitStatus, 0) << run.result.sErr;
    EXPECT_TRUE(run.aLeftovers.empty());
    EXPECT_TRUE(EndsWithFormFeedAndReset(run.result.sOut));
    const StreamSummary view = DecodeStream(run.result.sOut, job.Dir());
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    ASSERT_EQ(view.aSheets.size(), 1u);
    const SheetSummary& sheet = view.aSheets[0];
    // Raster pixels and printer dots differ by a factor per axis that depends on the quality, so
    // each expected coordinate is multiplied by it.
    const DotScale s = DotScaleOf(c.pszQuality);
    EXPECT_GE(sheet.nWidth, printableW * s.nX);
    const InkBox& k = sheet.aBox[3];
    // The expected box is half open: at 300 dpi it begins at 300 and ends at 300 + 150 = 450
    // raster pixels, before scaling to dots. Being exact on all four sides, it catches a shift and
    // a stretch alike.
    EXPECT_EQ(k.x0, dpi * s.nX);
    EXPECT_EQ(k.y0, dpi * s.nY);
    EXPECT_EQ(k.x1, (dpi + dpi / 2) * s.nX);
    EXPECT_EQ(k.y1, (dpi + dpi / 2) * s.nY);
}

// A size factor of 0 means the full printable size. The names given by the lambda become part of
// the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rasters, FilterPlacement,
    ::testing::Values(PlacementCase{"DraftPrintableArea", "Draft", 0, 0, 0, false},
                      PlacementCase{"FastPrintableArea", "Fast", 0, 0, 0, false},
                      PlacementCase{"NormalPrintableArea", "Normal", 0, 0, 0, false},
                      PlacementCase{"FastWholeSheet", "Fast", 0, 0, 0, true},
                      PlacementCase{"DraftWholeSheet", "Draft", 0, 0, 0, true},
                      PlacementCase{"FastSmallerPage", "Fast", 0, 0, 0.6, false},
                      PlacementCase{"FastShiftedPage", "Fast", 37, 51, 0.7, false},
                      PlacementCase{"DraftShiftedPage", "Draft", 9, 13, 0.8, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return param.param.pszName; });

// --- Options ----------------------------------------------------------------

struct OptionCase {
    const char* pszName;
    const char* pszOptions;                       // argv[5]
    // Holds just what the options change. With an empty map the test falls back to paper PhotoL
    // and a page at the resolution of Fast.
    std::map<std::string, std::string> settings;  // what the engine must be given
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.pszOptions;
}

class FilterOptions : public ::testing::TestWithParam<OptionCase> {};

// The stream equals, byte for byte, what inkfilter prints from the same page
// with a resource file holding the defaults and the expected settings.
TEST_P(FilterOptions, EngineGetsTheSetting) {
    const OptionCase& c = GetParam();
    std::map<std::string, std::string> settings = c.settings;
    if (settings.count("PaperType") == 0) settings["PaperType"] = "PhotoL";
    const std::string quality = settings.at("RResolution");
    const std::string keyword = settings["PaperType"] == "Letter" ? "Letter" : "3.5x5";
    RasterPage page = PrintableAreaPage(PaperOf("qx121", keyword), DpiOf(quality));
    page.bGray = settings.count("ColorOrMono") != 0 && settings["ColorOrMono"] == "Mono";
    page.aRects = {
        {page.nWidth / 8, page.nHeight / 8, page.nWidth / 3, page.nHeight / 5, {200, 30, 60}},
        {page.nWidth / 2, page.nHeight / 2, page.nWidth / 4, page.nHeight / 3, {90, 160, 240}},
        {0, page.nHeight - 40, page.nWidth, 20, {0, 0, 0}}};

    FilterJob job;
    const FilterRun run = job.Run(MakeRaster({page}), c.pszOptions, 1, "qx121");
    ASSERT_EQ(run.result.nExitStatus, 0) << run.result.sErr;

    const std::string rc = e2e::ResourceFileText(settings);
    std::string error;
    const std::string direct = InkfilterStream(rc, MakePpm(page), job.Dir(), &error);
    ASSERT_FALSE(direct.empty()) << error;
    EXPECT_TRUE(SameStream(run.result.sOut, direct,
                           "with the settings\n" + rc + "\nfilter log:\n" + run.result.sErr));
}

INSTANTIATE_TEST_SUITE_P(
    EveryOption, FilterOptions,
    ::testing::Values(
        OptionCase{"Defaults", "PageSize=3.5x5", {{"RResolution", "Normal"}}},
        OptionCase{"IppMedia",
                   "media=na_letter_8.5x11in QnQuality=Draft",
                   {{"PaperType", "Letter"}, {"RResolution", "Draft"}}},
        OptionCase{"QualityDraft", "PageSize=3.5x5 QnQuality=Draft", {{"RResolution", "Draft"}}},
        OptionCase{"QualityFast", "PageSize=3.5x5 QnQuality=Fast", {{"RResolution", "Fast"}}},
        OptionCase{"QualityFine", "PageSize=3.5x5 QnQuality=Fine", {{"RResolution", "Fine"}}},
        OptionCase{"QualityPhoto", "PageSize=3.5x5 QnQuality=Photo", {{"RResolution", "Photo"}}},
        OptionCase{"IppQualityDraft", "PageSize=3.5x5 print-quality=3", {{"RResolution", "Draft"}}},
        OptionCase{
            "IppQualityNormal", "PageSize=3.5x5 print-quality=4", {{"RResolution", "Normal"}}},
        OptionCase{
            "IppQualityHigh", "PageSize=3.5x5 print-quality=5", {{"RResolution", "Highest"}}},
        // An IPP print-quality wins over a quality option of the job, which
        // the scheduler puts there for a queue's default.
        OptionCase{"IppQualityOverAQualityOption",
                   "PageSize=3.5x5 QnQuality=Fast print-quality=3",
                   {{"RResolution", "Draft"}}},
        // The scheduler passes print-quality on as cupsPrintQuality as well.
        OptionCase{"IppQualityAsTheSchedulerPassesIt",
                   "PageSize=3.5x5 print-quality=5 QnQuality=Fast cupsPrintQuality=High",
                   {{"RResolution", "Highest"}}},
        OptionCase{"IppMonochrome",
                   "PageSize=3.5x5 QnQuality=Draft print-color-mode=monochrome",
                   {{"ColorOrMono", "Mono"}, {"RResolution", "Draft"}}},
        OptionCase{"Gray",
                   "PageSize=3.5x5 QnQuality=Draft ColorModel=Gray",
                   {{"ColorOrMono", "Mono"}, {"RResolution", "Draft"}}},
        OptionCase{"MediaType",
                   "PageSize=3.5x5 QnQuality=Draft MediaType=QuarnelGlossy",
                   {{"Media", "QuarnelGlossy"}, {"RResolution", "Draft"}}},
        OptionCase{"Transparencies",
                   "PageSize=3.5x5 QnQuality=Draft MediaType=Transparencies",
                   {{"Media", "Transparencies"}, {"RResolution", "Draft"}}},
        OptionCase{"PaperSource",
                   "PageSize=3.5x5 QnQuality=Draft InputSlot=Tray2",
                   {{"PaperSource", "Tray2"}, {"RResolution", "Draft"}}},
        OptionCase{"Document",
                   "PageSize=3.5x5 QnQuality=Draft QnDocument=Graphics",
                   {{"Document", "Graphics"}, {"RResolution", "Draft"}}},
        // Halftoning and Color Matching make the document custom; what they
        // leave stays the document type's.
        OptionCase{"ColorMatching",
                   "PageSize=3.5x5 QnQuality=Draft QnColorMatching=Vivid",
                   {{"Document", "Custom"}, {"ColorMatch", "Vivid"}, {"RResolution", "Draft"}}},
        OptionCase{"NoColorMatching",
                   "PageSize=3.5x5 QnQuality=Draft QnColorMatching=None",
                   {{"Document", "Custom"}, {"ColorMatch", "None"}, {"RResolution", "Draft"}}},
        OptionCase{"Dither",
                   "PageSize=3.5x5 QnQuality=Draft QnHalftoning=Dither",
                   {{"Document", "Custom"}, {"HalfTone", "Dither"}, {"RResolution", "Draft"}}},
        OptionCase{"GraphicsDiffused",
                   "PageSize=3.5x5 QnQuality=Draft QnDocument=Graphics QnHalftoning=Diffusion",
                   {{"Document", "Custom"},
                    {"HalfTone", "Diffusion"},
                    {"ColorMatch", "Vivid"},
                    {"RResolution", "Draft"}}},
        // A colour adjustment other than 0 puts the adjustments in effect.
        OptionCase{"Adjustments",
                   "PageSize=3.5x5 QnQuality=Draft QnBrightness=-10 QnContrast=15 "
                   "QnRedKey=5 QnGreenKey=-45 QnBlueKey=50",
                   {{"ColorEnhance", "ON"},
                    {"Brightness", "-10"},
                    {"Contrast", "15"},
                    {"RedKey", "5"},
                    {"GreenKey", "-45"},
                    {"BlueKey", "50"},
                    {"RResolution", "Draft"}}},
        OptionCase{"SlowDrying",
                   "PageSize=3.5x5 QnQuality=Draft QnSlowDrying=True",
                   {{"SlowDrying", "ON"}, {"RResolution", "Draft"}}},
        OptionCase{"Unidirectional",
                   "PageSize=3.5x5 QnQuality=Draft QnBidirectional=False",
                   {{"BiDirPrint", "OFF"}, {"RResolution", "Draft"}}},
        OptionCase{"Mirror",
                   "PageSize=3.5x5 QnQuality=Draft QnMirror=True",
                   {{"MirrorPrint", "ON"}, {"RResolution", "Draft"}}},
        OptionCase{"SidesIgnored",
                   "PageSize=3.5x5 QnQuality=Draft sides=two-sided-long-edge",
                   {{"RResolution", "Draft"}}}),
    [](const ::testing::TestParamInfo<OptionCase>& param) { return param.param.pszName; });

// --- Rasters at another resolution, and the bleed --------------------------

// k x k blocks averaged (rounded to the nearest value), or each pixel
// repeated k times across and down.
Picture Reduced(Picture source, int k) {
    Picture out{source.nWidth / k, source.nHeight / k, {}};
    out.aPixels.resize(static_cast<std::size_t>(out.nWidth) * out.nHeight * 3);
    for (int y = 0; y < out.nHeight; ++y) {
        for (int x = 0; x < out.nWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < k; ++dy) {
                    for (int dx = 0; dx < k; ++dx) sum += source.At(x * k + dx, y * k + dy)[c];
                }
                out.At(x, y)[c] = static_cast<std::uint8_t>((sum + k * k / 2) / (k * k));
            }
        }
    }
    return out;
}

Picture Enlarged(Picture source, int k) {
    Picture out{source.nWidth * k, source.nHeight * k, {}};
    out.aPixels.resize(static_cast<std::size_t>(out.nWidth) * out.nHeight * 3);
    for (int y = 0; y < out.nHeight; ++y) {
        for (int x = 0; x < out.nWidth; ++x) std::memcpy(out.At(x, y), source.At(x / k, y / k), 3);
    }
    return out;
}

struct ResolutionCase {
    const char* pszName;
    const char* pszQuality;  // the job's
    int nRasterDpi;          // the renderer's
    const char* pszPaper;    // PPD keyword
    bool bWarning;           // a coarser raster is said
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.pszName;
}

class FilterResolution : public ::testing::TestWithParam<ResolutionCase> {};

// A raster finer than the print quality (a renderer that followed a queue's
// default quality the job's IPP print-quality overrides) is averaged down, a
// coarser one enlarged; a borderless paper's raster, the sheet, gets its
// edges carried out into the bleed around it. The stream is byte for byte
// inkfilter's on the page so made.
TEST_P(FilterResolution, ThePageTheEngineGetsIsTheRasterBroughtToThePrintResolution) {
    const ResolutionCase& c = GetParam();
    const Paper paper = PaperOf("qx121", c.pszPaper);
    RasterPage page = PrintableAreaPage(paper, c.nRasterDpi);
    const int w = page.nWidth;
    const int h = page.nHeight;
    // Edges that fall inside the blocks, a frame on the sheet's edge and a
    // ramp, so that averaging, repeating and the bleed all show.
    page.aRects = {{w / 7 + 1, h / 9 + 3, w / 3 + 1, h / 5 + 2, {200, 30, 60}},
                   {0, 0, w, 3, {10, 120, 30}},
                   {0, h - 5, w, 5, {0, 0, 0}},
                   {w - 2, 0, 2, h, {90, 160, 240}}};
    for (int i = 0; i < 16; ++i) {
        page.aRects.push_back(
            {w / 2 + i * 3,
             h / 2,
             3,
             h / 4,
             {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i * 16),
              static_cast<std::uint8_t>(i * 16)}});
    }
    FilterJob job;
    const FilterRun run =
        job.Run(MakeRaster({page}),
                std::string("PageSize=") + c.pszPaper + " QnQuality=" + c.pszQuality, 1, "qx121");
    ASSERT_EQ(run.result.nExitStatus, 0) << run.result.sErr;
    EXPECT_EQ(run.result.sErr.find("WARNING: The pages were rendered at") != std::string::npos,
              c.bWarning)
        << run.result.sErr;

    const int dpi = DpiOf(c.pszQuality);
    Picture picture = PictureOf(page);
    if (c.nRasterDpi > dpi) picture = Reduced(picture, c.nRasterDpi / dpi);
    if (c.nRasterDpi < dpi) picture = Enlarged(picture, dpi / c.nRasterDpi);
    const std::string paperType = PaperTypeOf(c.pszPaper);
    const Picture expected = OnPrintableArea(picture, c.pszPaper, dpi);
    std::string error;
    const std::string direct = InkfilterStream(
        e2e::ResourceFileText({{"PaperType", paperType}, {"RResolution", c.pszQuality}}),
        PpmOf(expected), job.Dir(), &error);
    ASSERT_FALSE(direct.empty()) << error;
    EXPECT_TRUE(SameStream(run.result.sOut, direct));
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, FilterResolution,
    ::testing::Values(ResolutionCase{"FourTimesFinerDraft", "Draft", 600, "3.5x5", false},
                      ResolutionCase{"TwiceFinerFast", "Fast", 600, "3.5x5", false},
                      ResolutionCase{"FourTimesCoarserNormal", "Normal", 150, "3.5x5", true},
                      ResolutionCase{"BorderlessDraft", "Draft", 150, "3.5x5.Borderless", false},
                      ResolutionCase{"BorderlessFast", "Fast", 300, "4x6.Borderless", false},
                      ResolutionCase{"BorderlessFinerDraft", "Draft", 300, "3.5x5.Borderless",
                                     false}),
    [](const ::testing::TestParamInfo<ResolutionCase>& param) { return param.param.pszName; });

// --- Copies -----------------------------------------------------------------

// Two pages of A6 at draft: page 1 has its square near the top, page 2 near
// the bottom, so that inkview tells the sheets apart.
std::vector<RasterPage> TwoPages(unsigned numCopies) {
    const Paper a6 = PaperOf("qx105", "A6");
    RasterPage first = PrintableAreaPage(a6, 150);
    first.nCopies = numCopies;
    RasterPage second = first;
    first.aRects = {{20, 20, 30, 30, {0, 0, 0}}};
    second.aRects = {{20, second.nHeight - 60, 30, 30, {0, 0, 0}}};
    return {first, second};
}

std::string TwoPageJob(unsigned numCopies) {
    return MakeRaster(TwoPages(numCopies));
}

// Tells the pages apart by the first inked row of the sheet: page 1's square starts 20 raster rows
// down, page 2's only 60 rows above the bottom. The limit of 100 is in printer dots, so moving the
// squares or changing the quality means checking it again.
int PageOfSheet(const SheetSummary& sheet) {
    return sheet.aBox[3].y0 < 100 ? 1 : 2;
}

struct CopiesCase {
    const char* pszName;
    int nJobCopies;       // argv[4]
    unsigned nNumCopies;  // the raster's NumCopies
    const char* pszOptions;
    int nPrinted;    // copies of the document on paper
    bool bCollated;  // 1,2,1,2,... rather than 1,1,...,2,2,...
};

void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << c.pszName;
}

std::vector<int> SheetOrder(int copies, bool collated) {
    std::vector<int> pages;
    for (int i = 0; i < 2 * copies; ++i) {
        pages.push_back(collated ? 1 + i % 2 : 1 + i / copies);
    }
    return pages;
}

class FilterCopies : public ::testing::TestWithParam<CopiesCase> {};

// Every page once per copy, in the order asked for, with one PAGE line per
// sheet; the stream is byte for byte what inkfilter prints for the same
// pages in that order, so a copy the filter makes itself (beyond the
// printer's 99) is the same sheet as one the engine makes.
TEST_P(FilterCopies, EveryPageOncePerCopyInOrder) {
    const CopiesCase& c = GetParam();
    FilterJob job;
    const FilterRun run =
        job.Run(TwoPageJob(c.nNumCopies),
                std::string("PageSize=A6 QnQuality=Draft ") + c.pszOptions, c.nJobCopies);
    ASSERT_EQ(run.result.nExitStatus, 0) << run.result.sErr;
    EXPECT_TRUE(run.aLeftovers.empty()) << run.aLeftovers.front();
    EXPECT_EQ(run.result.sErr.find("WARNING"), std::string::npos) << run.result.sErr;
    const StreamSummary view = DecodeStream(run.result.sOut, job.Dir());
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    std::vector<int> pages;
    for (const SheetSummary& sheet : view.aSheets) pages.push_back(PageOfSheet(sheet));
    const std::vector<int> expected = SheetOrder(c.nPrinted, c.bCollated);
    EXPECT_EQ(pages, expected);
    std::vector<int> expectedLines;
    for (std::size_t i = 1; i <= expected.size(); ++i) expectedLines.push_back(static_cast<int>(i));
    EXPECT_EQ(SheetLines(run.result.sErr), expectedLines) << run.result.sErr;

    const std::vector<RasterPage> two = TwoPages(1);
    std::string ppm;
    for (int page : expected) ppm += MakePpm(two[static_cast<std::size_t>(page - 1)]);
    std::string error;
    const std::string direct =
        InkfilterStream(e2e::ResourceFileText({{"PaperType", "A6"}, {"RResolution", "Draft"}}), ppm,
                        job.Dir(), &error);
    ASSERT_FALSE(direct.empty()) << error;
    EXPECT_TRUE(SameStream(run.result.sOut, direct));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, FilterCopies,
    ::testing::Values(CopiesCase{"One", 1, 1, "", 1, false},
                      CopiesCase{"ThreeUncollated", 3, 3, "", 3, false},
                      CopiesCase{"ThreeUncollatedIppName", 3, 3, "nocollate", 3, false},
                      CopiesCase{"ThreeCollated", 3, 3, "Collate=True", 3, true},
                      CopiesCase{"ThreeCollatedIppName", 3, 3,
                                 "multiple-document-handling=separate-documents-collated-copies", 3,
                                 true},
                      CopiesCase{"CopiesMadeBeforeTheFilter", 3, 1, "Collate=True", 1, false},
                      CopiesCase{"CollateOneCopy", 1, 1, "collate", 1, false},
                      CopiesCase{"CopiesOfTheRasterAlone", 1, 4, "Collate=True", 4, false},
                      CopiesCase{"BeyondThePrinterUncollated", 120, 120, "", 120, false},
                      CopiesCase{"BeyondThePrinterCollated", 120, 120, "collate", 120, true}),
    [](const ::testing::TestParamInfo<CopiesCase>& param) { return param.param.pszName; });

// --- Cancel -----------------------------------------------------------------

// The filter runs with its input on a pipe that the test feeds by hand.
class LiveFilter {
  public:
    explicit LiveFilter(const fs::path& spool, const char* pszCopies = "1",
                        const char* pszOptions = "PageSize=A4 QnQuality=Normal") {
        int in[2];
        int out[2];
        int err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::string ppd = "PPD=" + PpdPath("qx105");
        std::string tmp = "TMPDIR=" + spool.string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            putenv(ppd.data());
            putenv(tmp.data());
            const std::string filter = InstalledFilterPath();
            execl(filter.c_str(), filter.c_str(), "1", "tester", "title", pszCopies, pszOptions,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        inFd_ = in[1];
        outFd_ = out[0];
        errFd_ = err[0];
        fcntl(outFd_, F_SETFL, O_NONBLOCK);
        fcntl(errFd_, F_SETFL, O_NONBLOCK);
    }
    ~LiveFilter() {
        if (inFd_ >= 0) close(inFd_);
        close(outFd_);
        close(errFd_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Feed(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            Collect(0);
            const ssize_t n = write(inFd_, bytes.data() + done,
                                    std::min<std::size_t>(65536, bytes.size() - done));
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    // Reads what has come; true when `predicate` holds within 30 seconds.
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Collect(20);
        }
        return true;
    }
    // SIGTERM, then everything until the filter has ended; its exit status.
    int Terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            Collect(20);
        }
        pid_ = -1;
        Collect(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // SIGKILL, which no handler sees; the filter's status.
    int Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }
    // Whether the filter has a handler for SIGTERM yet (its caught signals
    // as the kernel lists them).
    bool CatchesTerm() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                return (mask >> (SIGTERM - 1)) & 1U;
            }
        }
        return false;
    }

  private:
    // Waits up to timeoutMs for either stream, then empties both. Each loop stops at end of file
    // (0) or when nothing is waiting (-1), so a timeout of 0 simply takes what is there.
    void Collect(int timeoutMs) {
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        poll(fds, 2, timeoutMs);
        char buffer[65536];
        for (ssize_t n; (n = read(outFd_, buffer, sizeof buffer)) > 0;)
            out_.append(buffer, static_cast<std::size_t>(n));
        for (ssize_t n; (n = read(errFd_, buffer, sizeof buffer)) > 0;)
            err_.append(buffer, static_cast<std::size_t>(n));
    }

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

// Orphans of the filter (an engine left behind) come to the test process.
bool NoChildLeft() {
    // With WNOHANG, waitpid gives 0 if a child is still running and a pid if one had ended
    // unreaped; only -1 with ECHILD means there is none. Call it after the filter itself has been
    // reaped, or the filter counts as a child left behind.
    int status = 0;
    const pid_t r = waitpid(-1, &status, WNOHANG);
    return r < 0 && errno == ECHILD;
}

enum class CancelPoint { kBeforeTheFirstPage, kInsideAPage, kBetweenPages };

class FilterCancel : public ::testing::TestWithParam<CancelPoint> {
  protected:
    // Makes the test process adopt orphaned descendants, which would otherwise go to init and
    // escape NoChildLeft. The attribute is Linux specific and stays set for the rest of the
    // process.
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
};

// SIGTERM ends the job as the engine ends it: a sheet in progress gets its
// form feed and the printer its reset (nothing at all before the first
// sheet); no engine process and no file of the job stays behind.
TEST_P(FilterCancel, EndsTheJobCleanly) {
    TempDir dir;
    const fs::path spool = dir / "spool";
    fs::create_directory(spool);
    const Paper a4 = PaperOf("qx105", "A4");
    RasterPage page = PrintableAreaPage(a4, 600);
    page.aRects = {{600, 600, 2000, 3000, {20, 120, 220}}};
    const std::string twoPages = MakeRaster({page, page});
    const std::size_t onePage = twoPages.size() / 2;  // the pages compress alike
    {
        LiveFilter filter(spool);
        switch (GetParam()) {
            case CancelPoint::kBeforeTheFirstPage:
                // A signal that came before the filter set its handler would
                // kill it as any unprepared process; on a loaded machine the
                // start can take longer than any fixed pause.
                ASSERT_TRUE(filter.WaitFor([&] { return filter.CatchesTerm(); }))
                    << "the filter never set its handler: " << filter.Err();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                break;
            case CancelPoint::kInsideAPage:
                filter.Feed(twoPages.substr(0, onePage / 2));
                // Wait for raster blocks of the square to come out.
                ASSERT_TRUE(filter.WaitFor([&] { return filter.Out().size() > 20000; }))
                    << "the engine never printed: " << filter.Err();
                break;
            case CancelPoint::kBetweenPages:
                filter.Feed(twoPages.substr(0, onePage + 8));
                ASSERT_TRUE(filter.WaitFor([&] {
                    return filter.Err().find("PAGE: 1 1") != std::string::npos;
                })) << filter.Err();
                break;
        }
        EXPECT_EQ(filter.Terminate(), 0) << filter.Err();
        if (GetParam() == CancelPoint::kBeforeTheFirstPage) {
            EXPECT_TRUE(filter.Out().empty());
        } else {
            // A sheet cut short ends with its form feed and the reset; that
            // every command before them is whole, the cancel tests of the
            // CUPS route check against the whole job's stream.
            EXPECT_TRUE(EndsWithFormFeedAndReset(filter.Out())) << filter.Err();
        }
        EXPECT_EQ(filter.Err().find("ERROR"), std::string::npos) << filter.Err();
    }
    EXPECT_TRUE(NoChildLeft());
    EXPECT_TRUE(fs::is_empty(spool));
}

INSTANTIATE_TEST_SUITE_P(Points, FilterCancel,
                         ::testing::Values(CancelPoint::kBeforeTheFirstPage,
                                           CancelPoint::kInsideAPage, CancelPoint::kBetweenPages),
                         [](const ::testing::TestParamInfo<CancelPoint>& param) {
                             switch (param.param) {
                                 case CancelPoint::kBeforeTheFirstPage:
                                     return "BeforeTheFirstPage";
                                 case CancelPoint::kInsideAPage:
                                     return "InsideAPage";
                                 default:
                                     return "BetweenPages";
                             }
                         });

// --- The directory of a killed filter ---------------------------------------

// The job directories in a spool directory.
std::vector<fs::path> JobDirs(const fs::path& spool) {
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(spool)) dirs.push_back(entry.path());
    return dirs;
}

class FilterLeftovers : public FilterCancel {};

// A filter killed with SIGKILL leaves its directory, with the copy of a
// collated job in it; the next filter to start removes it, but not the
// directory of a filter that still runs.
TEST_F(FilterLeftovers, TheDirectoryOfAKilledFilterGoesWithTheNextStart) {
    TempDir dir;
    const fs::path spool = dir / "spool";
    fs::create_directory(spool);
    const std::string job = TwoPageJob(3);
    fs::path killedDir;
    {
        LiveFilter killed(spool, "3", "PageSize=A6 QnQuality=Draft Collate=True");
        killed.Feed(job.substr(0, job.size() / 2));
        ASSERT_TRUE(killed.WaitFor([&] {
            const auto dirs = JobDirs(spool);
            if (dirs.size() != 1) return false;
            // file_size gives the largest size, not 0, for a file not made yet.
            std::error_code missing;
            const auto size = fs::file_size(dirs[0] / "job.ras", missing);
            return !missing && size > 1000;
        })) << killed.Err();
        killedDir = JobDirs(spool)[0];
        killed.Kill();
    }
    for (int wait = 0; wait < 100 && !NoChildLeft(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the engine ends its sheet
    }
    ASSERT_TRUE(fs::exists(killedDir / "job.ras")) << "the killed filter's copy of the job";

    // The next filter to start removes it; its own directory stays while
    // it runs, whatever other filters start.
    LiveFilter running(spool, "1", "PageSize=A6 QnQuality=Draft");
    running.Feed(job.substr(0, 2000));
    ASSERT_TRUE(running.WaitFor([&] {
        const auto dirs = JobDirs(spool);
        return dirs.size() == 1 && dirs[0] != killedDir;
    })) << running.Err();
    const fs::path runningDir = JobDirs(spool)[0];
    const std::string input = (dir / "next.ras").string();
    WriteFile(input, TwoPageJob(1));
    const RunResult next = RunCommand(
        {InstalledFilterPath(), "2", "tester", "title", "1", "PageSize=A6 QnQuality=Draft"}, input,
        {"PPD=" + PpdPath("qx105"), "TMPDIR=" + spool.string()});
    EXPECT_EQ(next.nExitStatus, 0) << next.sErr;
    EXPECT_EQ(JobDirs(spool), std::vector<fs::path>{runningDir});
    EXPECT_EQ(running.Terminate(), 0) << running.Err();
    EXPECT_TRUE(fs::is_empty(spool));
}

// --- Damaged input ----------------------------------------------------------

// A raster stream with one field of a page header changed, as a renderer
// with a fault would write it (the raster library writes no such header).
std::string WithHeaderField(std::string raster, std::size_t nField, std::uint32_t value,
                            std::size_t nHeaderAt = 4) {
    std::memcpy(raster.data() + nHeaderAt + nField, &value, sizeof value);
    return raster;
}

struct DamageCase {
    const char* pszName;
    // A plain function pointer, which a lambda without captures converts to. The input is thus
    // built when the test runs, not while the cases are registered.
    std::string (*pfnInput)();
    const char* pszOptions;
    std::string (*pfnPpd)(const TempDir& dir);  // null: the model's PPD
    const char* pszError;                       // the start of the ERROR line's text
    bool bPrintsAPage;                          // what came before the damage is printed
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.pszName;
}

// Rendered at 150 dpi, which suits QnQuality=Draft only; the WrongResolution case pairs the same
// page with Fast to provoke the refusal.
RasterPage DraftA6Page() {
    RasterPage page = PrintableAreaPage(PaperOf("qx105", "A6"), 150);
    page.aRects = {{10, 10, 100, 100, {0, 0, 0}}};
    return page;
}

// Replaces the first occurrence of a text in a copy of the model's PPD and returns the copy's
// path. It throws when the text is not found, so a case can't run on an unchanged PPD and blame
// the filter for accepting it.
std::string EditedPpd(const TempDir& dir, const std::string& from, const std::string& to) {
    std::string text = ReadFile(PpdPath("qx105"));
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("PPD without " + from);
    text.replace(at, from.size(), to);
    const std::string path = (dir / "edited.ppd").string();
    WriteFile(path, text);
    return path;
}

class FilterDamage : public ::testing::TestWithParam<DamageCase> {};

// A clear ERROR line and status 1, never a crash; nothing printed unless a
// page came before the damage (then it is finished, with the rest blank).
TEST_P(FilterDamage, ErrorLineAndStatusOne) {
    const DamageCase& c = GetParam();
    FilterJob job;
    // An empty path makes FilterJob::Run use the model's own PPD.
    const std::string ppd = c.pfnPpd != nullptr ? c.pfnPpd(job.Dir()) : "";
    const FilterRun run = job.Run(c.pfnInput(), c.pszOptions, 1, "qx105", ppd);
    EXPECT_EQ(run.result.nExitStatus, 1) << run.result.sErr;
    // Only the start of the message is compared, directly after the ERROR prefix, so a case may
    // give as much of the text as it wants to pin down.
    EXPECT_NE(run.result.sErr.find(std::string("ERROR: ") + c.pszError), std::string::npos)
        << run.result.sErr;
    EXPECT_TRUE(run.aLeftovers.empty());
    if (c.bPrintsAPage) {
        EXPECT_TRUE(EndsWithFormFeedAndReset(run.result.sOut));
        const StreamSummary view = DecodeStream(run.result.sOut, job.Dir());
        // The page cut off by the damage still has to decode as one well-formed sheet, so the
        // filter must complete it and not just stop.
        EXPECT_EQ(view.nStatus, 0) << view.sErr;
        EXPECT_EQ(view.aSheets.size(), 1u);
    } else {
        EXPECT_TRUE(run.result.sOut.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FilterDamage,
    ::testing::Values(
        DamageCase{"EmptyInput", [] { return std::string(); }, "PageSize=A6 QnQuality=Draft",
                   nullptr, "The job holds no pages: the document is empty", false},
        DamageCase{"TruncatedInsideTheHeader",
                   [] { return MakeRaster({DraftA6Page()}).substr(0, 900); },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The print data is damaged: it ends inside the first page header.", false},
        DamageCase{"NotRaster", [] { return std::string("%PDF-1.4 not raster at all\n"); },
                   "PageSize=A6 QnQuality=Draft", nullptr, "The print data is not CUPS raster",
                   false},
        DamageCase{"TruncatedInsideThePage",
                   [] {
                       // Past the synchronisation word and the page header.
                       const std::string whole = MakeRaster({DraftA6Page()});
                       return whole.substr(0, 1800 + (whole.size() - 1800) / 2);
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr, "The print data ends inside page 1",
                   true},
        DamageCase{"WrongResolution",
                   [] {
                       RasterPage page = DraftA6Page();
                       page.nDpi = 200;
                       return MakeRaster({page});
                   },
                   "PageSize=A6 QnQuality=Fast", nullptr,
                   "Page 1: The page was rendered at 200x200 dpi, but the chosen print quality "
                   "prints at 300 dpi (pages at 150, 300 or 600 dpi are taken).",
                   false},
        DamageCase{"AbsurdImagingBox",
                   [] {
                       RasterPage page = DraftA6Page();
                       page.aImagingBox[0] = 1e6;
                       page.aImagingBox[2] = 2e6;
                       return MakeRaster({page});
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr, "Page 1: The page's imaging box", false},
        DamageCase{"DamagedPpd", [] { return MakeRaster({DraftA6Page()}); }, "",
                   [](const TempDir& dir) {
                       return EditedPpd(dir, "*PPD-Adobe: \"4.3\"", "PPD-Adobe 4.3, damaged");
                   },
                   "The printer's PPD file", false},
        DamageCase{"PpdOfAnotherDriver", [] { return MakeRaster({DraftA6Page()}); }, "",
                   [](const TempDir& dir) {
                       return EditedPpd(dir, "*QnModel: \"QX105\"", "*QnModel: \"XY1\"");
                   },
                   "The printer's PPD file", false},
        DamageCase{
            "UnknownSetting", [] { return MakeRaster({DraftA6Page()}); }, "QnQuality=Draft",
            [](const TempDir& dir) {
                return EditedPpd(dir, "\"RResolution=Draft\"", "\"RResolution=Turbo\"");
            },
            "The printer's PPD file sets RResolution=Turbo, which the printer does not know.",
            false},
        DamageCase{"MissingPpd", [] { return MakeRaster({DraftA6Page()}); }, "",
                   [](const TempDir& dir) { return (dir / "none.ppd").string(); },
                   "The printer's PPD file", false},
        DamageCase{"LineLengthAgainstWidth",
                   [] {
                       return WithHeaderField(MakeRaster({DraftA6Page()}),
                                              offsetof(cups_page_header2_t, cupsBytesPerLine),
                                              1000);
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The first page header of the print data is invalid: cupsBytesPerLine is "
                   "1000, but 571 pixels of 24 bits take 1713.",
                   false},
        DamageCase{"EmptyPage",
                   [] {
                       const std::string r =
                           WithHeaderField(MakeRaster({DraftA6Page()}),
                                           offsetof(cups_page_header2_t, cupsWidth), 0);
                       return WithHeaderField(r, offsetof(cups_page_header2_t, cupsHeight), 0);
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The first page header of the print data is invalid: cupsWidth is 0, no number "
                   "of pixels per line (1 to 16777215).",
                   false},
        DamageCase{"HugeWidth",
                   [] {
                       return WithHeaderField(MakeRaster({DraftA6Page()}),
                                              offsetof(cups_page_header2_t, cupsWidth), 0x3FFFFFFF);
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The first page header of the print data is invalid: cupsWidth is 1073741823",
                   false},
        DamageCase{"UnknownColourSpace",
                   [] {
                       return WithHeaderField(MakeRaster({DraftA6Page()}),
                                              offsetof(cups_page_header2_t, cupsColorSpace), 77);
                   },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The first page header of the print data is invalid: cupsColorSpace is 77, "
                   "which names no colour space.",
                   false},
        DamageCase{"CopiesBeyondAnyJob", [] { return TwoPageJob(2147483648u); },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The page header asks for 2147483648 copies (NumCopies); a job can ask for at "
                   "most 2147483647.",
                   false},
        DamageCase{"AllCopiesBitsSet", [] { return TwoPageJob(4294967295u); },
                   "PageSize=A6 QnQuality=Draft", nullptr,
                   "The page header asks for 4294967295 copies", false}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.pszName; });

// A PPD that repeats an option in a group of its own (libcups keeps both,
// and marks one of them): the filter ends, and prints the job as on the
// model's own PPD.
TEST(FilterPpd, AnOptionRepeatedInAnotherGroupEndsAndPrints) {
    FilterJob job;
    const std::string repeated =
        EditedPpd(job.Dir(), "\n*OpenUI *PageSize/",
                  "\n*OpenGroup: Extra/Extra\n*OpenUI *MediaType/Media Type: PickOne\n"
                  "*DefaultMediaType: Plain\n*MediaType Plain/Plain: \"\"\n"
                  "*CloseUI: *MediaType\n*CloseGroup: Extra\n\n*OpenUI *PageSize/");
    const std::string raster = MakeRaster({DraftA6Page()});
    const char* options = "PageSize=A6 QnQuality=Draft";
    const FilterRun run = job.Run(raster, options, 1, "qx105", repeated);
    ASSERT_EQ(run.result.nExitStatus, 0) << run.result.sErr;
    const FilterRun own = job.Run(raster, options);
    ASSERT_EQ(own.result.nExitStatus, 0) << own.result.sErr;
    EXPECT_TRUE(SameStream(run.result.sOut, own.result.sOut));
}

// --- What follows the last page -----------------------------------------------

struct TrailingCase {
    const char* pszName;
    std::string (*pfnTail)(const RasterPage& page);  // the bytes after the page
    const char* pszWarning;
};

void PrintTo(const TrailingCase& c, std::ostream* os) {
    *os << c.pszName;
}

std::string Noise(std::size_t n) {
    std::string bytes(n, '\0');
    std::uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

class FilterTrailingData : public ::testing::TestWithParam<TrailingCase> {};

// Bytes after the last whole page that are no page: the page prints as it
// would alone, the job ends well, and one WARNING line says what was left.
TEST_P(FilterTrailingData, PagePrintsAndOneWarningNamesTheRest) {
    const TrailingCase& c = GetParam();
    const RasterPage page = DraftA6Page();
    FilterJob job;
    const FilterRun alone = job.Run(MakeRaster({page}), "PageSize=A6 QnQuality=Draft");
    ASSERT_EQ(alone.result.nExitStatus, 0) << alone.result.sErr;
    EXPECT_EQ(alone.result.sErr.find("WARNING"), std::string::npos) << alone.result.sErr;
    const FilterRun run =
        job.Run(MakeRaster({page}) + c.pfnTail(page), "PageSize=A6 QnQuality=Draft");
    EXPECT_EQ(run.result.nExitStatus, 0) << run.result.sErr;
    EXPECT_TRUE(run.result.sOut == alone.result.sOut) << "the page must print as it does alone";
    const std::string& err = run.result.sErr;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    const std::size_t warning = err.find("WARNING: ");
    ASSERT_NE(warning, std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING: ", warning + 1), std::string::npos) << "one line only:\n" << err;
    EXPECT_NE(err.find(std::string("WARNING: ") + c.pszWarning), std::string::npos) << err;
    EXPECT_TRUE(run.aLeftovers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tails, FilterTrailingData,
    ::testing::Values(
        TrailingCase{"Noise", [](const RasterPage&) { return Noise(4096); },
                     "The print data holds 4096 bytes after page 1 that are no page (the "
                     "header's cupsWidth is"},
        TrailingCase{"CutSecondHeader",
                     [](const RasterPage& page) {
                         const std::string one = MakeRaster({page});
                         return MakeRaster({page, page}).substr(one.size(), 900);
                     },
                     "The print data holds 900 bytes after page 1 that end inside a page header; "
                     "they were not printed."},
        TrailingCase{"SecondHeaderInvalid",
                     [](const RasterPage& page) {
                         const std::string one = MakeRaster({page});
                         const std::string two = WithHeaderField(
                             MakeRaster({page, page}), offsetof(cups_page_header2_t, cupsHeight), 0,
                             one.size());
                         return two.substr(one.size());
                     },
                     "The print data holds "}),
    [](const ::testing::TestParamInfo<TrailingCase>& param) { return param.param.pszName; });

// --- A full spool directory ---------------------------------------------------

// A page of noise, which the raster's compression cannot shrink.
std::string NoisyRaster(const RasterPage& page, unsigned copies) {
    RasterPage plain = page;
    plain.nCopies = copies;
    const std::string header = MakeRaster({plain}).substr(4, sizeof(cups_page_header2_t));
    RawPage noisy;
    std::memcpy(&noisy.header, header.data(), sizeof noisy.header);
    const std::string pixels =
        Noise(static_cast<std::size_t>(noisy.header.cupsBytesPerLine) * noisy.header.cupsHeight);
    noisy.aPixels.assign(pixels.begin(), pixels.end());
    return WriteRawRaster({noisy});
}

struct FullSpoolCase {
    const char* pszName;
    int nCopies;
    const char* pszOptions;
    const char* pszError;
};

void PrintTo(const FullSpoolCase& c, std::ostream* os) {
    *os << c.pszName;
}

class FilterFullSpool : public ::testing::TestWithParam<FullSpoolCase> {};

// The filter's TMPDIR on a small file system of its own (a tmpfs mounted in
// a mount namespace for the one run): keeping the job or the page for the
// copies fails, and the ERROR line gives that reason with the system's
// words, not a damaged document.
TEST_P(FilterFullSpool, TheReasonIsTheFullDisk) {
    const FullSpoolCase& c = GetParam();
    // As root, or mapped to root in a user namespace of its own.
    std::vector<std::string> command = {"unshare", "--mount"};
    if (RunCommand({"unshare", "--mount", "true"}).nExitStatus != 0) {
        command.push_back("--map-root-user");
        if (RunCommand({"unshare", "--map-root-user", "--mount", "true"}).nExitStatus != 0) {
            const char* reason =
                "no mount namespace can be made here for a small spool file system";
            if (RunningUnderCi()) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
    }
    TempDir dir;
    const fs::path spool = dir / "spool";
    fs::create_directory(spool);
    const std::string input = (dir / "job.ras").string();
    WriteFile(input, NoisyRaster(DraftA6Page(), static_cast<unsigned>(c.nCopies)));
    command.insert(
        command.end(),
        {"sh", "-c", "mount -t tmpfs -o size=32k quarnel-spool \"$1\" && shift && exec \"$@\"",
         "sh", spool.string(), InstalledFilterPath(), "1", "tester", "title",
         std::to_string(c.nCopies), std::string("PageSize=A6 QnQuality=Draft ") + c.pszOptions});
    const RunResult run =
        RunCommand(command, input, {"PPD=" + PpdPath("qx105"), "TMPDIR=" + spool.string()});
    EXPECT_EQ(run.nExitStatus, 1) << run.sErr;
    EXPECT_NE(run.sErr.find(std::string("ERROR: ") + c.pszError), std::string::npos) << run.sErr;
    EXPECT_NE(run.sErr.find("No space left on device."), std::string::npos) << run.sErr;
    EXPECT_EQ(run.sErr.find("ends inside page"), std::string::npos) << run.sErr;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, FilterFullSpool,
    ::testing::Values(FullSpoolCase{"CollatedJob", 3, "Collate=True",
                                    "The filter stopped: keeping the job for its collated copies "
                                    "failed: No space left on device."},
                      FullSpoolCase{"PageBeyondThePrintersCopies", 120, "",
                                    "Keeping the page for its copies in "}),
    [](const ::testing::TestParamInfo<FullSpoolCase>& param) { return param.param.pszName; });

TEST(FilterCommandLine, BadCopiesAndMissingPpdAreErrors) {
    TempDir dir;
    const std::string input = (dir / "page.ras").string();
    WriteFile(input, MakeRaster({DraftA6Page()}));
    for (const char* count : {"x3", "3x", "0", "-1", "", "2147483648", " 5"}) {
        SCOPED_TRACE(count);
        const RunResult copies = RunCommand({InstalledFilterPath(), "1", "u", "t", count, ""},
                                            input, {"PPD=" + PpdPath("qx105")});
        EXPECT_EQ(copies.nExitStatus, 1);
        EXPECT_NE(copies.sErr.find(std::string("ERROR: The number of copies \"") + count +
                                   "\" is not a number from 1 to 2147483647."),
                  std::string::npos)
            << copies.sErr;
        EXPECT_TRUE(copies.sOut.empty());
    }
    const RunResult noPpd =
        RunCommand({"env", "-u", "PPD", InstalledFilterPath(), "1", "u", "t", "1", ""}, input);
    EXPECT_EQ(noPpd.nExitStatus, 1);
    EXPECT_NE(noPpd.sErr.find("ERROR: No PPD file was given"), std::string::npos) << noPpd.sErr;
    const RunResult usage = RunCommand({InstalledFilterPath(), "1", "u"}, input);
    EXPECT_EQ(usage.nExitStatus, 1);
    EXPECT_NE(usage.sErr.find("Usage: rastertoqx"), std::string::npos);
}

}  // namespace
}  // namespace qn::cupstest
