// Ordered dither. All four inks of a pixel meet the same threshold, and the
// colour amounts are stacked on top of black (ApplyInkCurvesStacked), so the
// colour dots fall on the thresholds between the black amount and the colour
// amount: next to the black dots, never under them.
#include "engine/halftone/OrderedDither.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/color/ColorConvert.h"
#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/HalftoneState.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn {
namespace {

constexpr int kInks = 4;  // C, M, Y, K: the order of the planes
constexpr int kPixelsPerByte = 8;

// The last colour converted and its ink amounts (C, M, Y, K); a call starts
// with paper white and no ink.
class StackedInkCache {
  public:
    explicit StackedInkCache(const EngineContext* ctx) : ctx_(ctx) {}

    const std::array<std::uint16_t, kInks>& Load(const std::uint8_t* rgb) {
        if (rgb[0] == rgb_[0] && rgb[1] == rgb_[1] && rgb[2] == rgb_[2]) return amount_;
        rgb_ = {rgb[0], rgb[1], rgb[2]};
        std::array<std::uint16_t, kInks> device{};
        ConvertPixel(rgb, device.data(), ctx_);
        if (ctx_->pHalftoneState->nInkMode == kInkModeBlackOnly)
            amount_ = {0, 0, 0, ctx_->pGrayCurve[device[3] & 0xFF]};
        else
            ApplyInkCurvesStacked(device.data(), amount_.data(), ctx_);
        return amount_;
    }

  private:
    const EngineContext* ctx_;
    std::array<std::uint8_t, 3> rgb_{255, 255, 255};
    std::array<std::uint16_t, kInks> amount_{};
};

// Dithers one source line into the output line at `line`.
void DitherLine(const EngineContext* ctx, StackedInkCache& cache, const std::uint8_t* pixels,
                const std::uint8_t* thresholds, std::uint8_t* line, int nStartX, int nCountX) {
    const int repeat = static_cast<int>(ctx->nHorizontalRepeat);
    const std::size_t stride = ctx->nPlaneStride;
    std::array<unsigned, kInks> acc{};
    int x = nStartX * repeat;
    int bit = x % kPixelsPerByte;
    std::ptrdiff_t byte = x / kPixelsPerByte;
    auto store = [&] {
        for (int i = 0; i < kInks; ++i) line[i * stride + byte] = static_cast<std::uint8_t>(acc[i]);
    };
    for (int input = nStartX; input < nStartX + nCountX; ++input) {
        const std::array<std::uint16_t, kInks>& amount =
            cache.Load(pixels + 3 * static_cast<std::ptrdiff_t>(input));
        for (int r = 0; r < repeat; ++r, ++x) {
            const unsigned t = kDitherScale * unsigned{thresholds[x & kDitherMask]};
            for (int i = 0; i < kInks; ++i) acc[i] = (acc[i] << 1) | (amount[i] > t ? 1U : 0U);
            if (++bit == kPixelsPerByte) {
                store();
                ++byte;
                bit = 0;
            }
        }
    }
    if (bit != 0 && nCountX > 0) {
        // The line ends inside a byte: its pixels move up to their places.
        for (unsigned& a : acc) a <<= kPixelsPerByte - bit;
        store();
    }
}

// Black knocks out the colour inks of its pixels. Returns the OR of the bytes
// before the knock-out.
std::uint8_t KnockOut(std::uint8_t* line, std::size_t stride, std::ptrdiff_t firstByte,
                      std::ptrdiff_t bytes) {
    std::uint8_t result = 0;
    std::uint8_t* c = line + firstByte;
    std::uint8_t* m = c + stride;
    std::uint8_t* y = m + stride;
    const std::uint8_t* k = y + stride;
    for (std::ptrdiff_t b = 0; b < bytes; ++b) {
        result = static_cast<std::uint8_t>(result | c[b] | m[b] | y[b] | k[b]);
        const auto keep = static_cast<std::uint8_t>(~k[b]);
        c[b] &= keep;
        m[b] &= keep;
        y[b] &= keep;
    }
    return result;
}

}  // namespace

std::uint8_t DitherLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                         int nStartX, int nCountX) {
    const int repeat = static_cast<int>(ctx->nHorizontalRepeat);
    const std::size_t stride = ctx->nPlaneStride;
    const int firstColumn = nStartX * repeat;
    const int columns = nCountX * repeat;
    const std::ptrdiff_t firstByte = firstColumn / kPixelsPerByte;
    const std::ptrdiff_t bytes =
        columns > 0 ? (columns + firstColumn % kPixelsPerByte + 7) / kPixelsPerByte : 0;
    // The pattern follows the line's position on the page, not in the band.
    const int pageLine = ctx->wBandIndex * ctx->wBandHeight + nFirstLine;

    StackedInkCache cache(ctx);
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const std::uint8_t* pixels =
            band->pDataCur + static_cast<std::ptrdiff_t>(nFirstLine + i) * band->nLineBytes;
        const std::uint8_t* thresholds =
            kDitherMatrix.data() +
            static_cast<std::size_t>((pageLine + i) & kDitherMask) * kDitherSize;
        std::uint8_t* line = ctx->pBandLine + static_cast<std::size_t>(i) * kInks * stride;
        DitherLine(ctx, cache, pixels, thresholds, line, nStartX, nCountX);
        result = static_cast<std::uint8_t>(result | KnockOut(line, stride, firstByte, bytes));
    }
    return result;
}

}  // namespace qn
