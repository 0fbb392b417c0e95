// Where a page of CUPS raster lands on the printable area of the chosen
// paper, and the conversion of its lines into the engine's RGB lines of
// exactly the printable width. Nothing is scaled: a raster larger than the
// printable area (a whole sheet, say) is cropped by the margins, a smaller
// one is padded with white.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>

namespace qn::rastertoqx {

// The chosen paper as the PPD describes it.
struct PrintableArea {
    int nWidth600 = 0;   // printable width, 600-dpi dots
    int nHeight600 = 0;  // printable height, 600-dpi dots
    double fLeft = 0;    // left edge of the printable area, points from the sheet's left edge
    double fTop = 0;     // top edge, points from the sheet's top edge
};

// Pixel formats the filter takes: 8 bits per colour, chunky.
enum class PixelFormat { kGray, kInvertedGray, kRgb };

struct PagePlacement {
    int nWidth = 0;    // printable area at the print resolution, pixels per line
    int nHeight = 0;   // lines
    int nOffsetX = 0;  // printable column of the raster's first pixel
    int nOffsetY = 0;  // printable line of the raster's first line
    PixelFormat eFormat = PixelFormat::kRgb;
};

// Print resolution of the engine's resolution classes (inner number of
// RResolution): 150 dpi for 0, 300 for 1, 600 for the rest; the printable
// size is the 600-dpi size divided by 4 and 2 (truncating) likewise.
int ResolutionDpi(int nResolutionInner);
int ScaleTo(int nDots600, int nResolutionInner);

// Checks a page header against the job (8-bit gray or RGB, chunky, at the
// print resolution, of a sane size) and places it. False with a reason a
// user can act on.
bool PlacePage(const cups_page_header2_t& header, const PrintableArea& area, int nResolutionInner,
               PagePlacement* placement, std::string* reason);

// One printable line: white, with the part of the raster line `pSource`
// (null: a line outside the raster) that falls inside the printable width.
void ComposeLine(const PagePlacement& placement, const std::uint8_t* pSource, int nSourceWidth,
                 std::uint8_t* pRgbLine);

}  // namespace qn::rastertoqx
