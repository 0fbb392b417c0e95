// The printable area's place in the sheet's raster, and its lines.
#include "printer-app/PagePlacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "family/FamilyLookups.h"

namespace qn::papp {

namespace {

int PointsToPixels(int nPoints, int nDpi) {
    return static_cast<int>(std::lround(nPoints * nDpi / 72.0));
}

}  // namespace

PagePlacement PlacePage(const JobPlan& plan, int nRasterWidth, int nRasterHeight,
                        PixelFormat eFormat) {
    PagePlacement placement;
    placement.nWidth = plan.nWidth;
    placement.nHeight = plan.nHeight;
    placement.eFormat = eFormat;
    if (plan.pMedia->bBorderless) {
        placement.nShiftX = (nRasterWidth - plan.nWidth) / 2;
        placement.nShiftY = (nRasterHeight - plan.nHeight) / 2;
    } else {
        placement.nShiftX = PointsToPixels(family::kMarginLeftPt, plan.nDpi);
        placement.nShiftY = PointsToPixels(family::kMarginTopPt, plan.nDpi);
    }
    return placement;
}

void ComposeLine(const PagePlacement& p, const std::uint8_t* pSource, int nRasterWidth,
                 std::uint8_t* pRgbLine) {
    std::memset(pRgbLine, 255, static_cast<std::size_t>(p.nWidth) * 3);
    if (pSource == nullptr) return;
    // Printable columns [first, last) have raster pixels.
    const int first = std::max(0, -p.nShiftX);
    const int last = std::min(p.nWidth, nRasterWidth - p.nShiftX);
    if (last <= first) return;
    const auto count = static_cast<std::size_t>(last - first);
    std::uint8_t* out = pRgbLine + static_cast<std::size_t>(first) * 3;
    const auto column = static_cast<std::size_t>(first + p.nShiftX);
    if (p.eFormat == PixelFormat::kRgb) {
        std::memcpy(out, pSource + column * 3, count * 3);
        return;
    }
    const std::uint8_t* in = pSource + column;
    for (std::size_t i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
}

}  // namespace qn::papp
