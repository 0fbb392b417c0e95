// Ordered dither. All four inks of a pixel meet the same threshold, and the
// colour amounts are stacked on top of black (the method's ink stage,
// ApplyInkCurvesStacked), so the colour dots fall on the thresholds between
// the black amount and the colour amount: next to the black dots, never under
// them.
#include "engine/halftone/OrderedDither.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/KernelContext.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"

namespace qn {
namespace {

constexpr int kInks = 4;  // C, M, Y, K: the order of the planes
constexpr int kPixelsPerByte = 8;

using DitherColours = CallColours<DitherInk>;

// True when the eight pixels at `rgb` all have the colour of the first: every
// byte equals the one three places on. Three overlapping 64-bit compares cover
// the 21 byte pairs.
bool IsRunOfEight(const std::uint8_t* rgb) {
    auto word = [rgb](int at) {
        std::uint64_t w;
        std::memcpy(&w, rgb + at, sizeof w);
        return w;
    };
    return word(0) == word(3) && word(8) == word(11) && word(13) == word(16);
}

// The threshold words are loaded with the first column in the lowest byte.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// One ink byte for eight pixels of one colour: bit 7 - j is set where
// thresholds[j] < level. The eight thresholds are compared side by side in one
// 64-bit word (a byte-wise unsigned compare: the high bits decide unless they
// are equal, then the low seven bits do, subtracted with the high bits set so
// that no borrow crosses into the next byte); a multiply then gathers the
// eight result bits into one byte in pixel order.
std::uint8_t ThresholdByte(std::uint64_t thresholds, unsigned level) {
    if (level == 0) return 0;
    if (level > 0xFF) return 0xFF;
    const std::uint64_t levels = level * kEveryByte;
    const std::uint64_t low = (thresholds | kHighBits) - (levels & ~kHighBits);
    const std::uint64_t below =
        ((~thresholds & levels) | (~(thresholds ^ levels) & ~low)) & kHighBits;
    return static_cast<std::uint8_t>(((below >> 7) * 0x8040201008040201ULL) >> 56);
}

// The four ink bytes of eight pixels of one colour.
void DitherFlatByte(const DitherInk& ink, const std::uint8_t* thresholds,
                    std::array<unsigned, kInks>& acc) {
    acc = {};
    if (ink.bNoInk) return;  // no ink never reaches a threshold
    std::uint64_t word;
    std::memcpy(&word, thresholds, sizeof word);
    for (int i = 0; i < kInks; ++i) acc[i] = ThresholdByte(word, ink.aLevel[i]);
}

// Dithers one source line into the output line at `line`, one output byte
// (eight columns) at a time. The colours always hold the colour of the pixel
// under `column` while one remains, so a run of eight pixels of that colour
// takes the flat path.
void DitherLine(const EngineContext* ctx, DitherColours& colours, const std::uint8_t* pixels,
                const std::uint8_t* thresholds, std::uint8_t* line, int nStartX, int nCountX) {
    if (nCountX <= 0) return;
    const int repeat = static_cast<int>(ctx->nHorizontalRepeat);
    const std::size_t stride = ctx->nPlaneStride;
    const int endInput = nStartX + nCountX;
    const int endColumn = endInput * repeat;
    auto pixel = [&](int input) { return pixels + 3 * static_cast<std::ptrdiff_t>(input); };

    int input = nStartX;
    int phase = 0;  // which of the input pixel's repeated columns `column` is
    int column = nStartX * repeat;
    colours.Load(pixel(input));
    const InkAmounts& amount = colours.Current().aAmount;
    std::array<unsigned, kInks> acc{};
    while (column < endColumn) {
        const int byteStart = column & ~(kPixelsPerByte - 1);
        const int byteEnd = byteStart + kPixelsPerByte;
        // The matrix row is 128 columns, a whole number of bytes: a byte never
        // wraps around it.
        const std::uint8_t* byteThresholds = thresholds + (byteStart & kDitherMask);
        if (repeat == 1 && column == byteStart && byteEnd <= endColumn &&
            IsRunOfEight(pixel(input))) {
            DitherFlatByte(colours.Current(), byteThresholds, acc);
            column = byteEnd;
            input += kPixelsPerByte;
            if (input < endInput) colours.Load(pixel(input));
        } else {
            const int last = byteEnd < endColumn ? byteEnd : endColumn;
            for (; column < last; ++column) {
                const unsigned t = kDitherScale * unsigned{byteThresholds[column - byteStart]};
                for (int i = 0; i < kInks; ++i) acc[i] = (acc[i] << 1) | (amount[i] > t ? 1U : 0U);
                if (++phase == repeat) {
                    phase = 0;
                    if (++input < endInput) colours.Load(pixel(input));
                }
            }
            // A line ending inside a byte: its pixels move up to their places.
            for (unsigned& a : acc) a <<= byteEnd - last;
        }
        const std::ptrdiff_t byte = byteStart / kPixelsPerByte;
        for (int i = 0; i < kInks; ++i) line[i * stride + byte] = static_cast<std::uint8_t>(acc[i]);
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

DitherInk DitherInk::From(const InkAmounts& cmyk) {
    DitherInk ink{cmyk, {}, (cmyk[0] | cmyk[1] | cmyk[2] | cmyk[3]) == 0};
    for (std::size_t i = 0; i < ink.aLevel.size(); ++i) {
        const unsigned level = (unsigned{cmyk[i]} + kDitherScale - 1) / kDitherScale;
        ink.aLevel[i] = level < 0x100 ? level : 0x100;
    }
    return ink;
}

std::uint8_t DitherLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                         int nStartX, int nCountX, KernelContext* kc) {
    const int repeat = static_cast<int>(ctx->nHorizontalRepeat);
    const std::size_t stride = ctx->nPlaneStride;
    const int firstColumn = nStartX * repeat;
    const int columns = nCountX * repeat;
    const std::ptrdiff_t firstByte = firstColumn / kPixelsPerByte;
    const std::ptrdiff_t bytes =
        columns > 0 ? (columns + firstColumn % kPixelsPerByte + 7) / kPixelsPerByte : 0;
    // The pattern follows the line's position on the page, not in the band.
    const int pageLine = ctx->wBandIndex * ctx->wBandHeight + nFirstLine;

    DitherColours colours(kc->pScratch->DitherColours(), ctx);
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const std::uint8_t* pixels =
            band->pDataCur + static_cast<std::ptrdiff_t>(nFirstLine + i) * band->nLineBytes;
        const std::uint8_t* thresholds =
            kDitherMatrix.data() +
            static_cast<std::size_t>((pageLine + i) & kDitherMask) * kDitherSize;
        std::uint8_t* line = kc->pOutput + static_cast<std::size_t>(i) * kInks * stride;
        DitherLine(ctx, colours, pixels, thresholds, line, nStartX, nCountX);
        result = static_cast<std::uint8_t>(result | KnockOut(line, stride, firstByte, bytes));
    }
    return result;
}

}  // namespace qn
