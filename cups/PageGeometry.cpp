// Where a CUPS raster page lands on the printable area, and its lines as the engine's RGB lines.
#include "cups/PageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qn::rastertoqx {

namespace {

// Lines and columns beyond any paper of the family at 600 dpi (the longest,
// Legal, has 8164 printable lines), so that a header with absurd sizes is
// refused before anything is allocated.
constexpr unsigned kMaxRasterSide = 20000;
// Farther than a raster may lie from the printable area's corner, in points.
constexpr double kMaxShift = 72.0 * 40;

bool FormatOf(const cups_page_header2_t& h, PixelFormat* format) {
    if (h.cupsBitsPerColor != 8 || h.cupsColorOrder != CUPS_ORDER_CHUNKED) return false;
    switch (h.cupsColorSpace) {
        case CUPS_CSPACE_W:
        case CUPS_CSPACE_SW:
            *format = PixelFormat::kGray;
            return h.cupsBitsPerPixel == 8;
        case CUPS_CSPACE_K:
            *format = PixelFormat::kInvertedGray;
            return h.cupsBitsPerPixel == 8;
        case CUPS_CSPACE_RGB:
        case CUPS_CSPACE_SRGB:
        case CUPS_CSPACE_ADOBERGB:
            *format = PixelFormat::kRgb;
            return h.cupsBitsPerPixel == 24;
        default:
            return false;
    }
}

int BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::kRgb ? 3 : 1;
}

// Where the raster's first pixel lies, in points from the page's left and
// top edges: the corner of its imaging box (renderers that draw only the
// imageable area say so there), else the page's corner.
void RasterOrigin(const cups_page_header2_t& h, double* left, double* top) {
    const double pageHeight = h.cupsPageSize[1] > 0 ? h.cupsPageSize[1] : h.PageSize[1];
    if (h.cupsImagingBBox[2] > h.cupsImagingBBox[0] &&
        h.cupsImagingBBox[3] > h.cupsImagingBBox[1]) {
        *left = h.cupsImagingBBox[0];
        *top = pageHeight - h.cupsImagingBBox[3];
    } else if (h.ImagingBoundingBox[2] > h.ImagingBoundingBox[0] &&
               h.ImagingBoundingBox[3] > h.ImagingBoundingBox[1]) {
        *left = h.ImagingBoundingBox[0];
        *top = pageHeight - h.ImagingBoundingBox[3];
    } else {
        *left = 0;
        *top = 0;
    }
}

}  // namespace

int ResolutionDpi(int nResolutionInner) {
    return nResolutionInner == 0 ? 150 : nResolutionInner == 1 ? 300 : 600;
}

int ScaleTo(int nDots600, int nResolutionInner) {
    return nResolutionInner == 0 ? nDots600 / 4 : nResolutionInner == 1 ? nDots600 / 2 : nDots600;
}

bool PlacePage(const cups_page_header2_t& h, const PrintableArea& area, int nResolutionInner,
               PagePlacement* placement, std::string* reason) {
    PixelFormat format = PixelFormat::kRgb;
    if (!FormatOf(h, &format)) {
        *reason = "The page is not 8-bit gray or RGB raster (colour space " +
                  std::to_string(h.cupsColorSpace) + ", " + std::to_string(h.cupsBitsPerColor) +
                  " bits per colour, " + std::to_string(h.cupsBitsPerPixel) + " bits per pixel).";
        return false;
    }
    if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsWidth > kMaxRasterSide ||
        h.cupsHeight > kMaxRasterSide ||
        h.cupsBytesPerLine != h.cupsWidth * static_cast<unsigned>(BytesPerPixel(format))) {
        *reason = "The page has an impossible raster size (" + std::to_string(h.cupsWidth) + "x" +
                  std::to_string(h.cupsHeight) + " pixels, " + std::to_string(h.cupsBytesPerLine) +
                  " bytes per line).";
        return false;
    }
    const int dpi = ResolutionDpi(nResolutionInner);
    if (h.HWResolution[0] != static_cast<unsigned>(dpi) ||
        h.HWResolution[1] != static_cast<unsigned>(dpi)) {
        *reason = "The page was rendered at " + std::to_string(h.HWResolution[0]) + "x" +
                  std::to_string(h.HWResolution[1]) +
                  " dpi, but the chosen print quality prints at " + std::to_string(dpi) + " dpi.";
        return false;
    }
    double left = 0;
    double top = 0;
    RasterOrigin(h, &left, &top);
    const double shiftX = left - area.fLeft;  // points
    const double shiftY = top - area.fTop;
    if (!std::isfinite(shiftX) || !std::isfinite(shiftY) || std::fabs(shiftX) > kMaxShift ||
        std::fabs(shiftY) > kMaxShift) {
        *reason = "The page's imaging box lies outside any paper.";
        return false;
    }
    placement->nWidth = ScaleTo(area.nWidth600, nResolutionInner);
    placement->nHeight = ScaleTo(area.nHeight600, nResolutionInner);
    placement->nOffsetX = static_cast<int>(std::lround(shiftX * dpi / 72.0));
    placement->nOffsetY = static_cast<int>(std::lround(shiftY * dpi / 72.0));
    placement->eFormat = format;
    return true;
}

void ComposeLine(const PagePlacement& p, const std::uint8_t* pSource, int nSourceWidth,
                 std::uint8_t* pRgbLine) {
    std::memset(pRgbLine, 255, static_cast<std::size_t>(p.nWidth) * 3);
    if (pSource == nullptr) return;
    const int first = std::max(0, p.nOffsetX);
    const int last = std::min(p.nWidth, p.nOffsetX + nSourceWidth);  // exclusive
    if (last <= first) return;
    const auto count = static_cast<std::size_t>(last - first);
    std::uint8_t* out = pRgbLine + static_cast<std::size_t>(first) * 3;
    const std::uint8_t* in = pSource + static_cast<std::size_t>(first - p.nOffsetX) *
                                           static_cast<std::size_t>(BytesPerPixel(p.eFormat));
    switch (p.eFormat) {
        case PixelFormat::kRgb:
            std::memcpy(out, in, count * 3);
            break;
        case PixelFormat::kGray:
            for (std::size_t i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
            break;
        case PixelFormat::kInvertedGray:
            for (std::size_t i = 0; i < count; ++i, out += 3) {
                out[0] = out[1] = out[2] = static_cast<std::uint8_t>(255 - in[i]);
            }
            break;
    }
}

}  // namespace qn::rastertoqx
