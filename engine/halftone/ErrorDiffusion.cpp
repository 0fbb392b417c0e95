// Error-diffusion line kernels. A kernel call walks its lines in serpentine
// order: even lines left to right, odd lines right to left, so that the error
// of a line's end flows into the start of the next one. Every ink keeps one
// error line whose two slots per column hold the residuals of the line above
// and of the current line; the slots change roles after every line.
#include "engine/halftone/ErrorDiffusion.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/color/ColorConvert.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn {
namespace {

constexpr int kInks = 4;
constexpr int kSlotStep = 2;  // entries between neighbouring columns of one slot

// Where a kernel call writes: the geometry of the current mode and the
// columns of the call, in output pixels.
struct OutputGeometry {
    int repeat;         // output pixels per input pixel
    int pixelsPerByte;  // 8 or 4
    int bitsPerPixel;   // 1 or 2
    std::size_t planeStride;
    int startX;       // first input column
    int countX;       // input columns
    int firstColumn;  // first output column
    int columns;      // output columns

    OutputGeometry(const EngineContext* ctx, int nStartX, int nCountX)
        : repeat(static_cast<int>(ctx->nHorizontalRepeat)),
          pixelsPerByte(static_cast<int>(ctx->nPixelsPerByte)),
          bitsPerPixel(static_cast<int>(ctx->nBitsPerPixel)),
          planeStride(ctx->nPlaneStride),
          startX(nStartX),
          countX(nCountX),
          firstColumn(nStartX * repeat),
          columns(nCountX * repeat) {}
};

// The last colour converted and its ink amounts. A call starts with paper
// white and no ink, so a white run costs no conversion.
class InkCache {
  public:
    explicit InkCache(const EngineContext* ctx) : ctx_(ctx) {}

    // Sets the ink amounts of the pixel at rgb in st (the quantizers leave
    // them as they are).
    void Load(const std::uint8_t* rgb, HalftoneState& st) {
        if (rgb[0] == rgb_[0] && rgb[1] == rgb_[1] && rgb[2] == rgb_[2]) return;
        rgb_ = {rgb[0], rgb[1], rgb[2]};
        std::array<std::uint16_t, kInks> device{};
        ConvertPixel(rgb, device.data(), ctx_);
        if (st.nInkMode == kInkModeBlackOnly)
            amount_ = {0, 0, 0, ctx_->pGrayCurve[device[3] & 0xFF]};
        else
            ApplyInkCurves(device.data(), amount_.data(), ctx_);
        Apply(st);
    }

    // Puts the cached amounts into st (C, M, Y, K to the state's K, C, M, Y).
    void Apply(HalftoneState& st) const {
        st.aInk[kHtInkK].nInkAmount = static_cast<std::int16_t>(amount_[3]);
        st.aInk[kHtInkC].nInkAmount = static_cast<std::int16_t>(amount_[0]);
        st.aInk[kHtInkM].nInkAmount = static_cast<std::int16_t>(amount_[1]);
        st.aInk[kHtInkY].nInkAmount = static_cast<std::int16_t>(amount_[2]);
    }

  private:
    const EngineContext* ctx_;
    std::array<std::uint8_t, 3> rgb_{255, 255, 255};
    std::array<std::uint16_t, kInks> amount_{};  // C, M, Y, K
};

// Stores the assembled bytes at one byte position of the planes C, M, Y, K.
inline void StoreBytes(const HalftoneState& st, std::uint8_t* line, std::size_t stride,
                       std::ptrdiff_t byte, std::uint8_t& result) {
    const std::uint8_t c = st.aInk[kHtInkC].bAcc;
    const std::uint8_t m = st.aInk[kHtInkM].bAcc;
    const std::uint8_t y = st.aInk[kHtInkY].bAcc;
    const std::uint8_t k = st.aInk[kHtInkK].bAcc;
    line[byte] = c;
    line[stride + byte] = m;
    line[2 * stride + byte] = y;
    line[3 * stride + byte] = k;
    if (result == 0) result = static_cast<std::uint8_t>(c | m | y | k);
}

// Points every ink at the first column's slots: which of the two slots is
// written depends on the parity the previous calls left.
void StartSlots(const EngineContext* ctx, HalftoneState& st, int firstColumn) {
    const int even = 2 * firstColumn + 4;
    const int write = st.nSlotParity == 1 ? even + 1 : even;
    const int read = st.nSlotParity == 1 ? even : even + 1;
    const std::array<std::int16_t*, kInks> lines = {ctx->pErrorLineK, ctx->pErrorLineC,
                                                    ctx->pErrorLineM, ctx->pErrorLineY};
    for (int i = 0; i < kInks; ++i) {
        st.aInk[i].pErrWrite = lines[i] + write;
        st.aInk[i].pErrRead = lines[i] + read;
    }
}

// After a line the slot just written holds the line above of the next one.
// The pointers then address the line's end column, where the reverse pass
// begins: one column back after a forward line, one on after a backward one.
void SwapSlots(HalftoneState& st, int delta) {
    for (InkChannel& ink : st.aInk) {
        std::int16_t* written = ink.pErrWrite;
        ink.pErrWrite = ink.pErrRead + delta;
        ink.pErrRead = written + delta;
    }
}

inline void ClearAccumulators(HalftoneState& st) {
    for (InkChannel& ink : st.aInk) ink.bAcc = 0;
}

// Quantizers fixed at compile time: the calls inline into the pass loop,
// which then works on a private copy of the state that no error-line store
// can alias, so the compiler keeps it in registers.
template <Quantizer kForward, Quantizer kBackward>
struct FixedQuantizers {
    static constexpr bool kPrivateState = true;
    void Forward(HalftoneState* st) const { kForward(st); }
    void Backward(HalftoneState* st) const { kBackward(st); }
};

// Quantizers taken from the context, for a pairing no mode row names.
struct ContextQuantizers {
    static constexpr bool kPrivateState = false;
    Quantizer forward;
    Quantizer backward;
    void Forward(HalftoneState* st) const { forward(st); }
    void Backward(HalftoneState* st) const { backward(st); }
};

// One line, left to right, into the output line at `line`.
template <class Quantizers>
void ForwardPass(const OutputGeometry& g, const Quantizers& q, HalftoneState& shared,
                 InkCache& cache, const std::uint8_t* pixels, std::uint8_t* line,
                 std::uint8_t& result) {
    if (g.columns <= 0) return;  // no column of the call, no byte to write
    HalftoneState local = shared;
    HalftoneState& st = Quantizers::kPrivateState ? local : shared;
    const int n = g.pixelsPerByte;
    int j = g.firstColumn % n;
    std::ptrdiff_t byte = g.firstColumn / n;
    ClearAccumulators(st);
    for (int x = g.startX; x < g.startX + g.countX; ++x) {
        cache.Load(pixels + 3 * static_cast<std::ptrdiff_t>(x), st);
        for (int r = 0; r < g.repeat; ++r) {
            q.Forward(&st);
            if (++j == n) {
                StoreBytes(st, line, g.planeStride, byte++, result);
                j = 0;
            }
        }
    }
    if (j != 0) {
        // The line ends inside a byte: move its pixels to their places.
        const int shift = (n - j) * g.bitsPerPixel;
        for (InkChannel& ink : st.aInk) ink.bAcc = static_cast<std::uint8_t>(ink.bAcc << shift);
        StoreBytes(st, line, g.planeStride, byte, result);
    }
    if (Quantizers::kPrivateState) shared = local;
}

// One line, right to left; the same columns land on the same bits.
template <class Quantizers>
void BackwardPass(const OutputGeometry& g, const Quantizers& q, HalftoneState& shared,
                  InkCache& cache, const std::uint8_t* pixels, std::uint8_t* line,
                  std::uint8_t& result) {
    if (g.columns <= 0) return;
    HalftoneState local = shared;
    HalftoneState& st = Quantizers::kPrivateState ? local : shared;
    const int n = g.pixelsPerByte;
    const int lastColumn = g.firstColumn + g.columns - 1;
    int j = (n - 1) - lastColumn % n;
    std::ptrdiff_t byte = lastColumn / n;
    ClearAccumulators(st);
    for (int x = g.startX + g.countX - 1; x >= g.startX; --x) {
        cache.Load(pixels + 3 * static_cast<std::ptrdiff_t>(x), st);
        for (int r = 0; r < g.repeat; ++r) {
            q.Backward(&st);
            if (++j == n) {
                StoreBytes(st, line, g.planeStride, byte--, result);
                j = 0;
            }
        }
    }
    if (j != 0) {
        const int shift = (n - j) * g.bitsPerPixel;
        for (InkChannel& ink : st.aInk) ink.bAcc = static_cast<std::uint8_t>(ink.bAcc >> shift);
        StoreBytes(st, line, g.planeStride, byte, result);
    }
    if (Quantizers::kPrivateState) shared = local;
}

const std::uint8_t* SourceLine(const BandInfo* band, int line) {
    return band->pDataCur + static_cast<std::ptrdiff_t>(line) * band->nLineBytes;
}

std::uint8_t* OutputLine(const EngineContext* ctx, const OutputGeometry& g, int line) {
    return ctx->pBandLine + static_cast<std::size_t>(line) * kInks * g.planeStride;
}

// Each source line moves the noise index by the noise entry of its line, so
// that neighbouring lines draw different random thresholds.
void OffsetNoise(HalftoneState& st, int line) {
    st.nNoiseIndex += st.pNoise[line & kNoiseMask];
}

template <class Quantizers>
std::uint8_t DiffuseSerpentine(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                               const BandInfo* band, int nLineCount, int nStartX, int nCountX) {
    HalftoneState& st = *ctx->pHalftoneState;
    const OutputGeometry g(ctx, nStartX, nCountX);
    StartSlots(ctx, st, g.firstColumn);
    InkCache cache(ctx);
    cache.Apply(st);
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        OffsetNoise(st, source);
        if (i % 2 == 0) {
            ForwardPass(g, q, st, cache, SourceLine(band, source), OutputLine(ctx, g, i), result);
            SwapSlots(st, -kSlotStep);
        } else {
            BackwardPass(g, q, st, cache, SourceLine(band, source), OutputLine(ctx, g, i), result);
            SwapSlots(st, kSlotStep);
        }
    }
    // Every call starts forward: an odd count leaves the slots swapped.
    st.nSlotParity = (st.nSlotParity + nLineCount) % 2;
    return result;
}

template <class Quantizers>
std::uint8_t DiffuseDoubled(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                            const BandInfo* band, int nLineCount, int nStartX, int nCountX) {
    HalftoneState& st = *ctx->pHalftoneState;
    const OutputGeometry g(ctx, nStartX, nCountX);
    StartSlots(ctx, st, g.firstColumn);
    InkCache cache(ctx);
    cache.Apply(st);
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        const std::uint8_t* pixels = SourceLine(band, source);
        OffsetNoise(st, source);
        ForwardPass(g, q, st, cache, pixels, OutputLine(ctx, g, 2 * i), result);
        SwapSlots(st, -kSlotStep);
        BackwardPass(g, q, st, cache, pixels, OutputLine(ctx, g, 2 * i + 1), result);
        SwapSlots(st, kSlotStep);
    }
    return result;
}

template <Quantizer kForward, Quantizer kBackward>
bool UsesPair(const EngineContext* ctx) {
    return ctx->pfnQuantizeForward == kForward && ctx->pfnQuantizeBackward == kBackward;
}

}  // namespace

template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                              int nLineCount, int nStartX, int nCountX) {
    return DiffuseSerpentine(ctx, FixedQuantizers<kForward, kBackward>{}, nFirstLine, band,
                             nLineCount, nStartX, nCountX);
}

template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesDoubledWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                     int nLineCount, int nStartX, int nCountX) {
    return DiffuseDoubled(ctx, FixedQuantizers<kForward, kBackward>{}, nFirstLine, band, nLineCount,
                          nStartX, nCountX);
}

template std::uint8_t DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>(
    EngineContext*, int, const BandInfo*, int, int, int);
template std::uint8_t DiffuseLinesWith<QuantizeForward, QuantizeBackward>(EngineContext*, int,
                                                                          const BandInfo*, int, int,
                                                                          int);
template std::uint8_t DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>(
    EngineContext*, int, const BandInfo*, int, int, int);

std::uint8_t DiffuseLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                          int nStartX, int nCountX) {
    if (UsesPair<QuantizeBinaryForward, QuantizeBinaryBackward>(ctx))
        return DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>(
            ctx, nFirstLine, band, nLineCount, nStartX, nCountX);
    if (UsesPair<QuantizeForward, QuantizeBackward>(ctx))
        return DiffuseLinesWith<QuantizeForward, QuantizeBackward>(ctx, nFirstLine, band,
                                                                   nLineCount, nStartX, nCountX);
    const ContextQuantizers q{ctx->pfnQuantizeForward, ctx->pfnQuantizeBackward};
    return DiffuseSerpentine(ctx, q, nFirstLine, band, nLineCount, nStartX, nCountX);
}

std::uint8_t DiffuseLinesDoubled(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                 int nLineCount, int nStartX, int nCountX) {
    if (UsesPair<QuantizeWideForward, QuantizeWideBackward>(ctx))
        return DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>(
            ctx, nFirstLine, band, nLineCount, nStartX, nCountX);
    const ContextQuantizers q{ctx->pfnQuantizeForward, ctx->pfnQuantizeBackward};
    return DiffuseDoubled(ctx, q, nFirstLine, band, nLineCount, nStartX, nCountX);
}

}  // namespace qn
