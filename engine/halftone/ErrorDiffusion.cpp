// Error-diffusion line kernels. A kernel call walks its lines in serpentine
// order: even lines left to right, odd lines right to left, so that the error
// of a line's end flows into the start of the next one. Every ink keeps one
// error line whose two slots per column hold the residuals of the line above
// and of the current line; the slots change roles after every line.
#include "engine/halftone/ErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/color/ColorConvert.h"
#include "engine/halftone/FloorTable.h"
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

    // Converts the pixel at rgb unless it repeats the last colour. True when
    // the amounts changed.
    bool Convert(const std::uint8_t* rgb) {
        if (rgb[0] == rgb_[0] && rgb[1] == rgb_[1] && rgb[2] == rgb_[2]) return false;
        rgb_ = {rgb[0], rgb[1], rgb[2]};
        std::array<std::uint16_t, kInks> device{};
        std::array<std::uint16_t, kInks> cmyk{};
        ConvertPixel(rgb, device.data(), ctx_);
        if (ctx_->pHalftoneState->nInkMode == kInkModeBlackOnly)
            cmyk = {0, 0, 0, ctx_->pGrayCurve[device[3] & 0xFF]};
        else
            ApplyInkCurves(device.data(), cmyk.data(), ctx_);
        // C, M, Y, K to the state's order K, C, M, Y.
        amount_ = {static_cast<std::int16_t>(cmyk[3]), static_cast<std::int16_t>(cmyk[0]),
                   static_cast<std::int16_t>(cmyk[1]), static_cast<std::int16_t>(cmyk[2])};
        for (int i = 0; i < kInks; ++i)
            floor_[i] = kFloorTable[static_cast<std::size_t>(amount_[i])];
        return true;
    }

    // Sets the ink amounts of the pixel at rgb in st (the quantizers leave
    // them as they are).
    void Load(const std::uint8_t* rgb, HalftoneState& st) {
        if (Convert(rgb)) Apply(st);
    }

    // Puts the cached amounts into st.
    void Apply(HalftoneState& st) const {
        for (int i = 0; i < kInks; ++i) st.aInk[i].nInkAmount = amount_[i];
    }

    std::int16_t Amount(int ink) const { return amount_[ink]; }
    std::int16_t Floor(int ink) const { return floor_[ink]; }

  private:
    const EngineContext* ctx_;
    std::array<std::uint8_t, 3> rgb_{255, 255, 255};
    std::array<std::int16_t, kInks> amount_{};  // K, C, M, Y
    std::array<std::int16_t, kInks> floor_{kFloorTable[0], kFloorTable[0], kFloorTable[0],
                                           kFloorTable[0]};
};

using InkVector = std::int32_t __attribute__((vector_size(16)));

// The low bytes of four lanes (K, C, M, Y).
inline std::array<std::uint8_t, kInks> AccBytes(InkVector acc) {
    return {static_cast<std::uint8_t>(acc[0]), static_cast<std::uint8_t>(acc[1]),
            static_cast<std::uint8_t>(acc[2]), static_cast<std::uint8_t>(acc[3])};
}

// Stores the assembled bytes (K, C, M, Y) at one byte position of the
// planes C, M, Y, K.
inline void StoreBytes(const std::array<std::uint8_t, kInks>& acc, std::uint8_t* line,
                       std::size_t stride, std::ptrdiff_t byte, std::uint8_t& result) {
    const std::uint8_t c = acc[kHtInkC];
    const std::uint8_t m = acc[kHtInkM];
    const std::uint8_t y = acc[kHtInkY];
    const std::uint8_t k = acc[kHtInkK];
    line[byte] = c;
    line[stride + byte] = m;
    line[2 * stride + byte] = y;
    line[3 * stride + byte] = k;
    if (result == 0) result = static_cast<std::uint8_t>(c | m | y | k);
}

inline void StoreBytes(const HalftoneState& st, std::uint8_t* line, std::size_t stride,
                       std::ptrdiff_t byte, std::uint8_t& result) {
    StoreBytes({st.aInk[0].bAcc, st.aInk[1].bAcc, st.aInk[2].bAcc, st.aInk[3].bAcc}, line, stride,
               byte, result);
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

// Quantizers fixed at compile time, named by the mode rows. Their passes do
// not call them pixel by pixel: they make the same decisions on locals, so
// that the ink parameters, the noise indexes and each ink's last residual
// stay in registers across the line instead of going through the state and
// the error line. Colour work decides its four inks side by side
// (VectorLanePass), black-only work its one ink (BlackOnlyPass).
template <Quantizer kForward, Quantizer kBackward>
struct FixedQuantizers;

template <>
struct FixedQuantizers<QuantizeBinaryForward, QuantizeBinaryBackward> {
    static constexpr bool kLanes = true;
    static constexpr quantize_detail::Dots kDots = quantize_detail::Dots::kBinary;
};
template <>
struct FixedQuantizers<QuantizeForward, QuantizeBackward> {
    static constexpr bool kLanes = true;
    static constexpr quantize_detail::Dots kDots = quantize_detail::Dots::kFourLevel;
};
template <>
struct FixedQuantizers<QuantizeWideForward, QuantizeWideBackward> {
    static constexpr bool kLanes = true;
    static constexpr quantize_detail::Dots kDots = quantize_detail::Dots::kWide;
};

// Quantizers taken from the context, for a pairing no mode row names.
struct ContextQuantizers {
    static constexpr bool kLanes = false;
    Quantizer forward;
    Quantizer backward;
    void Forward(HalftoneState* st) const { forward(st); }
    void Backward(HalftoneState* st) const { backward(st); }
};

// One line of black-only work in the direction kScan: K alone is decided,
// the other inks print nothing and keep their error-line pointers. Runs on
// locals; the state is read at the start and brought up to date at the end,
// exactly as the pixel-by-pixel quantizer would have left it.
template <quantize_detail::Scan kScan, quantize_detail::Dots kDots>
void BlackOnlyPass(const OutputGeometry& g, HalftoneState& st, InkCache& cache,
                   const std::uint8_t* pixels, std::uint8_t* line, std::uint8_t& result) {
    constexpr bool kForward = kScan == quantize_detail::Scan::kForward;
    constexpr int kStep = kForward ? kSlotStep : -kSlotStep;

    const int n = g.pixelsPerByte;
    const int lastColumn = g.firstColumn + g.columns - 1;
    int j = kForward ? g.firstColumn % n : (n - 1) - lastColumn % n;
    std::ptrdiff_t byte = kForward ? g.firstColumn / n : lastColumn / n;

    // A private copy of the ink parameters: no error-line store can alias it.
    InkChannel black = st.aInk[kHtInkK];
    std::int16_t* write = black.pErrWrite;
    std::int16_t* read = black.pErrRead;
    std::int16_t left = write[-kStep];  // residual of the previous pixel
    std::int16_t floor = cache.Floor(kHtInkK);
    std::uint8_t acc = 0;
    quantize_detail::NoiseCursor nc{st.pNoise, st.nNoiseIndex, st.nNoiseIndex2};

    std::ptrdiff_t off = 0;
    for (int c = 0; c < g.countX; ++c) {
        const int x = kForward ? g.startX + c : g.startX + g.countX - 1 - c;
        if (cache.Convert(pixels + 3 * static_cast<std::ptrdiff_t>(x))) {
            black.nInkAmount = cache.Amount(kHtInkK);
            floor = cache.Floor(kHtInkK);
        }
        for (int r = 0; r < g.repeat; ++r) {
            const int level =
                quantize_detail::DecideInk<kScan, kDots>(black, floor, read[off], left, nc);
            write[off] = left;
            acc = quantize_detail::AddLevel<kScan, kDots>(acc, level);
            off += kStep;
            if (++j == n) {
                StoreBytes(std::array<std::uint8_t, kInks>{acc, 0, 0, 0}, line, g.planeStride, byte,
                           result);
                byte += kForward ? 1 : -1;
                j = 0;
            }
        }
    }
    if (j != 0) {
        // The line ends inside a byte: move its pixels to their places.
        const int shift = (n - j) * g.bitsPerPixel;
        acc = static_cast<std::uint8_t>(kForward ? acc << shift : acc >> shift);
        StoreBytes(std::array<std::uint8_t, kInks>{acc, 0, 0, 0}, line, g.planeStride, byte,
                   result);
    }

    st.nNoiseIndex = nc.index;
    st.nNoiseIndex2 = nc.index2;
    cache.Apply(st);
    for (InkChannel& ink : st.aInk) ink.bAcc = 0;
    InkChannel& out = st.aInk[kHtInkK];
    out.bAcc = acc;
    out.nCorrected = left;
    out.pErrWrite = write + off;
    out.pErrRead = read + off;
}

// Four inks side by side: one 32-bit lane per ink, K, C, M, Y. The inks of a
// pixel only meet in the noise, whose draws do not depend on the image, so
// the four draws of a pixel are made from tables (NoiseLanes) and its four
// decisions then run at once, without a branch.

// The noise table reshaped for four inks at a time, made once per kernel call
// from the state's table. The primary index walks the table one entry per
// ink, so the entries of a pixel's four draws lie side by side: the table is
// kept twice over to read them without wrapping.
struct NoiseLanes {
    static constexpr int kSize = 2 * kNoiseSize + 4;
    alignas(16) std::array<std::int32_t, kSize> seed;  // entry / 4: the floor re-seed
    alignas(16) std::array<std::int32_t, kSize> gate;  // 1 where the entry opens a random threshold
    std::array<std::int32_t, kNoiseSize> narrow;       // random thresholds, narrow quantizers
    std::array<std::int32_t, kNoiseSize> wide;         // random thresholds, wide quantizer

    explicit NoiseLanes(const std::int16_t* noise) {
        for (int i = 0; i < kSize; ++i) {
            const int entry = noise[i & kNoiseMask];
            seed[static_cast<std::size_t>(i)] = entry / 4;
            gate[static_cast<std::size_t>(i)] = entry > kNoiseGateLimit ? 1 : 0;
        }
        for (int i = 0; i < kNoiseSize; ++i) {
            const int random = 2 * noise[i] + quantize_detail::kRandomThresholdBase;
            narrow[static_cast<std::size_t>(i)] = std::clamp(
                random, quantize_detail::kFixedThreshold, quantize_detail::kThresholdLimit);
            wide[static_cast<std::size_t>(i)] = std::clamp(random, quantize_detail::kFixedThreshold,
                                                           quantize_detail::kWideThresholdLimit);
        }
    }

    static InkVector Load(const std::int32_t* at) {
        InkVector v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
};

// The 16-bit truncation of every lane, as the narrow residuals wrap.
inline InkVector Wrap16(InkVector v) {
    return (v << 16) >> 16;
}

// The decision parameters of the four inks for the current colour, shaped so
// that every ink takes the same steps: an ink with no ink amount adds 1, has
// the drain as its only "level" and prints nothing; the binary quantizer has
// level 1 only. A level that cannot be reached gets a threshold no residual
// meets.
template <quantize_detail::Dots kDots>
struct InkLanes {
    static constexpr std::int32_t kNever = 1 << 20;
    InkVector amount{}, floor{}, bias{};
    InkVector t1{}, t2{}, t3{};  // thresholds above the moving one
    InkVector a1{}, a2{}, a3{};  // amounts taken away
    InkVector l1{};              // the level of the first threshold: 1, or 0 for the drain

    void Set(const std::array<InkChannel, 4>& ink, const InkCache& cache) {
        for (int i = 0; i < 4; ++i) {
            const InkChannel& c = ink[static_cast<std::size_t>(i)];
            const bool none = cache.Amount(i) == 0;
            const bool upper = kDots != quantize_detail::Dots::kBinary && !none;
            amount[i] = cache.Amount(i);
            floor[i] = cache.Floor(i);
            bias[i] = none ? 1 : 0;
            t1[i] = none ? c.nZeroThreshold : c.nThreshold1;
            a1[i] = none ? c.nZeroAmount : c.nAmount1;
            l1[i] = none ? 0 : 1;
            t2[i] = upper ? c.nThreshold2 : kNever;
            a2[i] = upper ? c.nAmount2 : 0;
            t3[i] = upper ? c.nThreshold3 : kNever;
            a3[i] = upper ? c.nAmount3 : 0;
        }
    }
};

// One line of four inks in the direction kScan, the same decisions as
// quantize_detail::DecideInk made lane by lane.
template <quantize_detail::Scan kScan, quantize_detail::Dots kDots>
void VectorLanePass(const OutputGeometry& g, HalftoneState& st, InkCache& cache,
                    const NoiseLanes& tables, const std::uint8_t* pixels, std::uint8_t* line,
                    std::uint8_t& result) {
    using quantize_detail::Dots;
    constexpr bool kForward = kScan == quantize_detail::Scan::kForward;
    constexpr int kStep = kForward ? kSlotStep : -kSlotStep;
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;

    const int n = g.pixelsPerByte;
    const int lastColumn = g.firstColumn + g.columns - 1;
    int j = kForward ? g.firstColumn % n : (n - 1) - lastColumn % n;
    std::ptrdiff_t byte = kForward ? g.firstColumn / n : lastColumn / n;

    const std::array<InkChannel, kInks> ink = st.aInk;
    // One pointer per error line: spelled out so that they live in registers.
    std::int16_t* const w0 = ink[0].pErrWrite;
    std::int16_t* const w1 = ink[1].pErrWrite;
    std::int16_t* const w2 = ink[2].pErrWrite;
    std::int16_t* const w3 = ink[3].pErrWrite;
    std::int16_t* const r0 = ink[0].pErrRead;
    std::int16_t* const r1 = ink[1].pErrRead;
    std::int16_t* const r2 = ink[2].pErrRead;
    std::int16_t* const r3 = ink[3].pErrRead;
    InkVector left = {w0[-kStep], w1[-kStep], w2[-kStep], w3[-kStep]};
    InkVector acc = {0, 0, 0, 0};
    InkLanes<kDots> lanes;
    lanes.Set(ink, cache);

    const std::int32_t* const random =
        kDots == Dots::kWide ? tables.wide.data() : tables.narrow.data();
    int index = st.nNoiseIndex;
    int index2 = st.nNoiseIndex2;
    // One draw of the secondary index: the random threshold where the
    // primary entry opened one, else the fixed threshold.
    auto draw = [&](std::int32_t gate) {
        const int q = index2 & kNoiseMask;
        index2 = q + gate;
        return quantize_detail::kFixedThreshold +
               ((random[q] - quantize_detail::kFixedThreshold) & -gate);
    };

    std::ptrdiff_t off = 0;
    for (int c = 0; c < g.countX; ++c) {
        const int x = kForward ? g.startX + c : g.startX + g.countX - 1 - c;
        if (cache.Convert(pixels + 3 * static_cast<std::ptrdiff_t>(x))) lanes.Set(ink, cache);
        for (int r = 0; r < g.repeat; ++r) {
            // The primary index wraps before each of the four draws; the
            // doubled tables hold the four entries from p0 on side by side.
            const int p0 = index & kNoiseMask;
            index = ((p0 + kInks - 1) & kNoiseMask) + 1;
            const std::int32_t* gate = tables.gate.data() + p0;
            const int dk = draw(gate[0]);
            const int dc = draw(gate[1]);
            const int dm = draw(gate[2]);
            const int dy = draw(gate[3]);
            const InkVector d = {dk, dc, dm, dy};
            const InkVector seed = NoiseLanes::Load(tables.seed.data() + p0);

            const InkVector above = {r0[off], r1[off], r2[off], r3[off]};
            const InkVector sum = Wrap16(above + left);
            // The wide backward pass halves towards zero, every other pass rounds down.
            const InkVector half =
                (kDots == Dots::kWide && !kForward) ? (sum - (sum >> 31)) >> 1 : sum >> 1;
            InkVector v = Wrap16(half + lanes.amount);
            const InkVector low = v < lanes.floor;
            v = (v & ~low) | (Wrap16(lanes.floor + seed) & low);
            v = Wrap16(v + lanes.bias);
            // The highest level whose threshold is met wins.
            const InkVector m3 = v >= d + lanes.t3;
            const InkVector m2 = (v >= d + lanes.t2) & ~m3;
            const InkVector m1 = (v >= d + lanes.t1) & ~m3 & ~m2;
            const InkVector level = (3 & m3) | (2 & m2) | (lanes.l1 & m1);
            left = Wrap16(v - ((lanes.a3 & m3) | (lanes.a2 & m2) | (lanes.a1 & m1)));
            w0[off] = static_cast<std::int16_t>(left[0]);
            w1[off] = static_cast<std::int16_t>(left[1]);
            w2[off] = static_cast<std::int16_t>(left[2]);
            w3[off] = static_cast<std::int16_t>(left[3]);
            if constexpr (kForward)
                acc = ((acc << kBits) | level) & 0xFF;
            else
                acc = (acc >> kBits) | (level << (8 - kBits));

            off += kStep;
            if (++j == n) {
                StoreBytes(AccBytes(acc), line, g.planeStride, byte, result);
                byte += kForward ? 1 : -1;
                j = 0;
            }
        }
    }
    if (j != 0) {
        // The line ends inside a byte: move its pixels to their places.
        const int shift = (n - j) * g.bitsPerPixel;
        acc = kForward ? (acc << shift) & 0xFF : acc >> shift;
        StoreBytes(AccBytes(acc), line, g.planeStride, byte, result);
    }

    st.nNoiseIndex = index;
    st.nNoiseIndex2 = index2;
    cache.Apply(st);
    const std::array<std::int16_t*, kInks> write = {w0, w1, w2, w3};
    const std::array<std::int16_t*, kInks> read = {r0, r1, r2, r3};
    const std::array<std::uint8_t, kInks> bytes = AccBytes(acc);
    for (int i = 0; i < kInks; ++i) {
        InkChannel& out = st.aInk[static_cast<std::size_t>(i)];
        out.bAcc = bytes[static_cast<std::size_t>(i)];
        out.nCorrected = static_cast<std::int16_t>(left[i]);
        out.pErrWrite = write[static_cast<std::size_t>(i)] + off;
        out.pErrRead = read[static_cast<std::size_t>(i)] + off;
    }
}

template <class Quantizers, quantize_detail::Scan kScan>
void RunLanePass(const OutputGeometry& g, HalftoneState& st, InkCache& cache,
                 const NoiseLanes* tables, const std::uint8_t* pixels, std::uint8_t* line,
                 std::uint8_t& result) {
    if (st.nInkMode == kInkModeBlackOnly)
        BlackOnlyPass<kScan, Quantizers::kDots>(g, st, cache, pixels, line, result);
    else
        VectorLanePass<kScan, Quantizers::kDots>(g, st, cache, *tables, pixels, line, result);
}

// One line, left to right, into the output line at `line`.
template <class Quantizers>
void ForwardPass(const OutputGeometry& g, const Quantizers& q, HalftoneState& st, InkCache& cache,
                 const NoiseLanes* tables, const std::uint8_t* pixels, std::uint8_t* line,
                 std::uint8_t& result) {
    if (g.columns <= 0) return;  // no column of the call, no byte to write
    if constexpr (Quantizers::kLanes) {
        RunLanePass<Quantizers, quantize_detail::Scan::kForward>(g, st, cache, tables, pixels, line,
                                                                 result);
    } else {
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
    }
}

// One line, right to left; the same columns land on the same bits.
template <class Quantizers>
void BackwardPass(const OutputGeometry& g, const Quantizers& q, HalftoneState& st, InkCache& cache,
                  const NoiseLanes* tables, const std::uint8_t* pixels, std::uint8_t* line,
                  std::uint8_t& result) {
    if (g.columns <= 0) return;
    if constexpr (Quantizers::kLanes) {
        RunLanePass<Quantizers, quantize_detail::Scan::kBackward>(g, st, cache, tables, pixels,
                                                                  line, result);
    } else {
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
    }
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

// The noise tables of the four-ink passes, made when a call will run them.
class LaneTables {
  public:
    template <class Quantizers>
    LaneTables(const Quantizers&, const HalftoneState& st) {
        if (Quantizers::kLanes && st.nInkMode != kInkModeBlackOnly) tables_.emplace(st.pNoise);
    }
    const NoiseLanes* Get() const { return tables_ ? &*tables_ : nullptr; }

  private:
    std::optional<NoiseLanes> tables_;
};

template <class Quantizers>
std::uint8_t DiffuseSerpentine(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                               const BandInfo* band, int nLineCount, int nStartX, int nCountX) {
    HalftoneState& st = *ctx->pHalftoneState;
    const OutputGeometry g(ctx, nStartX, nCountX);
    StartSlots(ctx, st, g.firstColumn);
    InkCache cache(ctx);
    cache.Apply(st);
    const LaneTables lanes(q, st);
    const NoiseLanes* tables = lanes.Get();
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        OffsetNoise(st, source);
        if (i % 2 == 0) {
            ForwardPass(g, q, st, cache, tables, SourceLine(band, source), OutputLine(ctx, g, i),
                        result);
            SwapSlots(st, -kSlotStep);
        } else {
            BackwardPass(g, q, st, cache, tables, SourceLine(band, source), OutputLine(ctx, g, i),
                         result);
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
    const LaneTables lanes(q, st);
    const NoiseLanes* tables = lanes.Get();
    std::uint8_t result = 0;
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        const std::uint8_t* pixels = SourceLine(band, source);
        OffsetNoise(st, source);
        ForwardPass(g, q, st, cache, tables, pixels, OutputLine(ctx, g, 2 * i), result);
        SwapSlots(st, -kSlotStep);
        BackwardPass(g, q, st, cache, tables, pixels, OutputLine(ctx, g, 2 * i + 1), result);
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
