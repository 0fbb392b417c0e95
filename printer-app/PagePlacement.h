// Where a page's raster lands on the printable area of the job's paper, and
// its lines turned into the engine's RGB lines of exactly the printable
// width. The framework's raster covers the whole sheet: a bordered paper's
// printable area starts at the family's margins from the sheet's corner; a
// borderless paper's printable area (its bleed, a little larger than the
// sheet) is centred on the sheet. Nothing is scaled: what lies outside the
// printable area is dropped, what the raster does not cover is white.
#pragma once

#include <cstdint>

#include "printer-app/JobPlan.h"

namespace qn::papp {

enum class PixelFormat { kGray, kRgb };

struct PagePlacement {
    int nWidth = 0;   // printable pixels per line
    int nHeight = 0;  // printable lines
    int nShiftX = 0;  // raster column of the printable area's first pixel
    int nShiftY = 0;  // raster line of its first line
    PixelFormat eFormat = PixelFormat::kRgb;
};

PagePlacement PlacePage(const JobPlan& plan, int nRasterWidth, int nRasterHeight,
                        PixelFormat eFormat);

// Printable line `pSource` is the raster line for (null: a line the raster
// does not cover) composed into `pRgbLine` of nWidth * 3 bytes.
void ComposeLine(const PagePlacement& placement, const std::uint8_t* pSource, int nRasterWidth,
                 std::uint8_t* pRgbLine);

}  // namespace qn::papp
