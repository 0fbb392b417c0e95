// Support for the tests of the CUPS driver: programs run with a time limit,
// CUPS raster streams made to measure, and printer streams decoded by
// inkview into the facts the tests look at (print mode, paper, dots and the
// box of each ink's dots).
#pragma once

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/CiRun.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn::cupstest {

using test::ReadFile;
using test::RunResult;
using test::TempDir;
using test::WriteFile;

// Files of the build: the PPD of a model ("qx105") as the build writes it,
// the paper information, the programs.
std::string PpdPath(const std::string& model);
std::string PaperInfoPath();
std::string ModelFilePath(const std::string& model, const std::string& suffix);  // "rc", "func"
std::string InkviewPath();
std::string InkfilterPath();
// The driver as installed by the test install into the build tree.
std::string InstalledFilterPath();
std::string InstalledPpdDir();

// Runs a program (found on PATH); after nTimeoutSeconds it is stopped, and
// its standard error says so.
RunResult RunCommand(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                     const std::vector<std::string>& env = {}, int nTimeoutSeconds = 120);

using test::RunningUnderCi;

// A filled rectangle of a raster page, in pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::array<std::uint8_t, 3> rgb{0, 0, 0};
};

// One page of CUPS raster: white, with rectangles.
struct RasterPage {
    int nWidth = 0;
    int nHeight = 0;
    int nDpi = 300;
    bool bGray = false;          // 8-bit gray (colour space SW), else 8-bit RGB
    double aPageSize[2] = {};    // points
    double aImagingBox[4] = {};  // points, left bottom right top; all 0: none
    unsigned nCopies = 1;        // NumCopies
    std::vector<Rect> aRects;
};

// The sheet and printable area of a paper, read from the model's PPD.
struct Paper {
    double fWidth = 0;  // sheet, points
    double fLength = 0;
    double aArea[4] = {};  // ImageableArea: left bottom right top
};
Paper PaperOf(const std::string& model, const std::string& keyword);

// A page rendered as Ghostscript's CUPS device renders it: exactly the
// printable area, with the imaging box saying so.
RasterPage PrintableAreaPage(const Paper& paper, int dpi);

// An RGB picture, as the engine reads a page.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint8_t> aPixels;
    std::uint8_t* At(int x, int y) {
        return &aPixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) +
                         static_cast<std::size_t>(x)) *
                        3];
    }
};
Picture PictureOf(const RasterPage& page);
std::string PpmOf(const Picture& picture);

// The PaperType value of a PPD paper keyword, as the family names it.
std::string PaperTypeOf(const std::string& keyword);

// The page the engine prints for a picture at the print resolution that
// covers a paper's printable area as the PPD gives it from its corner: the
// printable area of the paper information, white where the picture does not
// reach; for a borderless paper the bleed, the sheet in its middle and the
// sheet's edge pixels carried out to the bleed's edges.
Picture OnPrintableArea(Picture picture, const std::string& keyword, int dpi);

// The whole stream, as the CUPS raster library writes it.
std::string MakeRaster(const std::vector<RasterPage>& pages);

// A page as a header and its lines, for streams made field by field.
struct RawPage {
    cups_page_header2_t header;
    std::vector<std::uint8_t> aPixels;
};
std::string WriteRawRaster(const std::vector<RawPage>& pages,
                           cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED);

// The same page as PPM (P6), as inkfilter reads it.
std::string MakePpm(const RasterPage& page);

// The box of one ink's dots, ends exclusive; empty when x1 is 0.
struct InkBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool Empty() const { return x1 == 0; }
};

struct SheetSummary {
    std::string sPrintMode;  // "0x2300"
    std::string sResolution;
    std::string sPaper;
    std::string sMedia;
    std::string sPaperSource;
    bool bBidirectional = false;
    int nWidth = 0;                        // dots per ink row
    std::array<std::uint64_t, 4> aDots{};  // C, M, Y, K
    std::array<InkBox, 4> aBox{};
    std::vector<std::string> aWarnings;
};

struct StreamSummary {
    int nStatus = -1;  // inkview's exit status
    std::string sErr;
    std::vector<SheetSummary> aSheets;
};

// inkfilter run by hand on a resource file and PPM pages, with the build's
// paper information and a spool directory of its own: the stream the
// driver's output is held against. ("" and the reason when it failed.)
std::string InkfilterStream(const std::string& rcText, const std::string& ppm, const TempDir& dir,
                            std::string* error);

// The same stream byte for byte; else the sizes and `context`.
::testing::AssertionResult SameStream(const std::string& got, const std::string& want,
                                      const std::string& context = "");

// Decodes a printer stream with inkview (its summary only).
StreamSummary DecodeStream(const std::string& stream, const TempDir& dir);

// True when the stream ends with a form feed (maybe with the zero byte of a
// held-back page end) and the printer reset ESC @.
bool EndsWithFormFeedAndReset(const std::string& stream);

// Printer dots per raster pixel across and down, by print quality.
struct DotScale {
    int nX = 1;
    int nY = 1;
};
DotScale DotScaleOf(const std::string& quality);
int DpiOf(const std::string& quality);

// The "PAGE: n 1" lines of a filter's standard error, in order.
std::vector<int> SheetLines(const std::string& err);

}  // namespace qn::cupstest
