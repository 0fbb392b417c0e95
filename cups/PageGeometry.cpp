// Where a raster page lands on the printable area, and its lines as the engine's RGB lines.
#include "cups/PageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "family/FamilyLookups.h"

namespace qn::rastertoqx {

namespace {

// Lines and columns beyond any paper of the family at 600 dpi (the longest,
// Legal, has 8164 printable lines), so that a header with absurd sizes is
// refused before anything is allocated.
constexpr unsigned kMaxRasterSide = 20000;
// Farther than a raster may lie from the printable area's corner, in points.
constexpr double kMaxShift = 72.0 * 40;

// The format is stored before the bits per pixel are compared, so it counts only when the result
// is true.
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
    // Box coordinates run upwards from the page's bottom edge, so the height is needed to get a
    // distance from the top: height 842 and box top 830 give 12 points. The fractional size is
    // preferred to the whole-point one.
    const double pageHeight = h.cupsPageSize[1] > 0 ? h.cupsPageSize[1] : h.PageSize[1];
    // A box counts only if it has both width and height; one left at zeros falls through to the
    // next choice.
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

// The raster's resolution against the print resolution: the same, or twice
// or four times finer (reduce) or coarser (enlarge), alike across and down.
bool Steps(const cups_page_header2_t& h, int dpi, int* reduce, int* enlarge) {
    const unsigned across = h.HWResolution[0];
    if (across != h.HWResolution[1]) return false;
    for (const int k : {1, 2, 4}) {
        if (across == static_cast<unsigned>(dpi * k) && dpi * k <= 600) {
            *reduce = k;
            return true;
        }
        if (across * static_cast<unsigned>(k) == static_cast<unsigned>(dpi) && across >= 150) {
            *enlarge = k;
            return true;
        }
    }
    return false;
}

}  // namespace

int ResolutionDpi(int nResolutionInner) {
    return family::PageDpiOfInner(nResolutionInner);
}

int ScaleTo(int nDots600, int nResolutionInner) {
    return nDots600 / (600 / ResolutionDpi(nResolutionInner));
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
    int reduce = 1;
    int enlarge = 1;
    if (!Steps(h, dpi, &reduce, &enlarge)) {
        *reason = "The page was rendered at " + std::to_string(h.HWResolution[0]) + "x" +
                  std::to_string(h.HWResolution[1]) +
                  " dpi, but the chosen print quality prints at " + std::to_string(dpi) +
                  " dpi (pages at 150, 300 or 600 dpi are taken).";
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
    placement->nSourceWidth = static_cast<int>(h.cupsWidth) / reduce * enlarge;
    placement->nSourceHeight = static_cast<int>(h.cupsHeight) / reduce * enlarge;
    if (placement->nWidth < 1 || placement->nHeight < 1) {
        *reason = "The paper's printable area (" + std::to_string(area.nWidth600) + "x" +
                  std::to_string(area.nHeight600) + " dots at 600 dpi) comes to no pixel at " +
                  std::to_string(dpi) + " dpi.";
        return false;
    }
    if (placement->nSourceWidth < 1 || placement->nSourceHeight < 1) {
        *reason = "The page (" + std::to_string(h.cupsWidth) + "x" + std::to_string(h.cupsHeight) +
                  " pixels at " + std::to_string(h.HWResolution[0]) +
                  " dpi) comes to no pixel at " + std::to_string(dpi) + " dpi.";
        return false;
    }
    placement->nOffsetX = static_cast<int>(std::lround(shiftX * dpi / 72.0));
    placement->nOffsetY = static_cast<int>(std::lround(shiftY * dpi / 72.0));
    placement->nReduce = reduce;
    placement->nEnlarge = enlarge;
    placement->bBleed = area.bBleed;
    placement->eFormat = format;
    return true;
}

PrintLines::PrintLines(const cups_page_header2_t& header, const PagePlacement& placement)
    : placement_(placement),
      nPixelBytes_(static_cast<std::size_t>(BytesPerPixel(placement.eFormat))),
      aLine_(static_cast<std::size_t>(placement.nSourceWidth) * nPixelBytes_) {
    if (placement.nReduce > 1 || placement.nEnlarge > 1) aRaw_.resize(header.cupsBytesPerLine);
    if (placement.nReduce > 1) aSum_.resize(aLine_.size());
}

void PrintLines::Accumulate(bool bFirst) {
    if (placement_.nEnlarge > 1) {
        // Each pixel of the coarser raster, repeated across; the line is
        // used nEnlarge times.
        const std::size_t k = static_cast<std::size_t>(placement_.nEnlarge);
        for (std::size_t x = 0; x < aLine_.size() / nPixelBytes_; ++x) {
            std::memcpy(&aLine_[x * nPixelBytes_], &aRaw_[x / k * nPixelBytes_], nPixelBytes_);
        }
        return;
    }
    if (bFirst) std::fill(aSum_.begin(), aSum_.end(), 0u);
    const std::size_t k = static_cast<std::size_t>(placement_.nReduce);
    for (std::size_t x = 0; x < aLine_.size() / nPixelBytes_; ++x) {
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t c = 0; c < nPixelBytes_; ++c) {
                aSum_[x * nPixelBytes_ + c] += aRaw_[(x * k + i) * nPixelBytes_ + c];
            }
        }
    }
}

void PrintLines::Finish() {
    if (placement_.nEnlarge > 1) {
        nRepeat_ = placement_.nEnlarge - 1;
        return;
    }
    // The mean of the block, rounded to the nearest value.
    const std::uint32_t n = static_cast<std::uint32_t>(placement_.nReduce * placement_.nReduce);
    for (std::size_t i = 0; i < aLine_.size(); ++i) {
        aLine_[i] = static_cast<std::uint8_t>((aSum_[i] + n / 2) / n);
    }
}

void ComposeLine(const PagePlacement& p, const std::uint8_t* pSource, std::uint8_t* pRgbLine) {
    std::memset(pRgbLine, 255, static_cast<std::size_t>(p.nWidth) * 3);
    if (pSource == nullptr) return;
    const int first = std::max(0, p.nOffsetX);
    const int last = std::min(p.nWidth, p.nOffsetX + p.nSourceWidth);  // exclusive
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
    if (!p.bBleed) return;
    // The bleed: the raster's first and last printed pixels out to the edges.
    for (int x = 0; x < first; ++x) std::memcpy(pRgbLine + x * 3, pRgbLine + first * 3, 3);
    for (int x = last; x < p.nWidth; ++x)
        std::memcpy(pRgbLine + x * 3, pRgbLine + (last - 1) * 3, 3);
}

}  // namespace qn::rastertoqx
