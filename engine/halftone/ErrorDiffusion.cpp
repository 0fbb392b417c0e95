// Error-diffusion line kernels. A kernel call walks its lines in serpentine
// order: even lines left to right, odd lines right to left, so that the error
// of a line's end flows into the start of the next one. Every ink keeps one
// error line whose two slots per column hold the residuals of the line above
// and of the current line; the slots change roles after every line.
//
// A call is set up once (DiffusionCall: geometry, slots, conversion cache,
// noise tables) and then runs its lines; each line is one pass that walks the
// output pixels in scan order (WalkLine) and assembles the output bytes
// (LineBytes). There are three passes: four inks side by side (LanePass),
// black alone (BlackOnlyPass), and the quantizers of the context called pixel
// by pixel (StatePass) for a pairing no mode row names.
#include "engine/halftone/ErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/color/ColorConvert.h"
#include "engine/halftone/FloorTable.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

// The four-ink pass keeps one ink per lane of a vector (InkVector) and needs
// the GNU vector extension, `__attribute__((vector_size(N)))`, of GCC and
// Clang: element-wise arithmetic and shifts, and comparisons that give a lane
// of all ones where they hold. It compiles to SSE2 on x86-64 and to NEON on
// ARM, with no instruction set of its own to ask for.
#if !defined(__GNUC__)
#error "the error-diffusion kernels need the GNU vector extension (GCC or Clang)"
#endif

namespace qn {
namespace {

using quantize_detail::Dots;
using quantize_detail::Scan;

constexpr int kInks = 4;
constexpr int kSlotStep = 2;  // entries between neighbouring columns of one slot

// The output bytes of the four inks at one byte position, in the state's
// order K, C, M, Y.
using InkBytes = std::array<std::uint8_t, kInks>;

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

    int LastColumn() const { return firstColumn + columns - 1; }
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

// Walks the output pixels of one line in scan order: `colour` runs when an
// input pixel's colour differs from the last one converted (the cache holds
// the new amounts), `pixel` for every output pixel.
template <Scan kScan, class Colour, class Pixel>
[[gnu::always_inline]] inline void WalkLine(const OutputGeometry& g, InkCache& cache,
                                            const std::uint8_t* pixels, Colour&& colour,
                                            Pixel&& pixel) {
    constexpr bool kForward = kScan == Scan::kForward;
    for (int c = 0; c < g.countX; ++c) {
        const int x = kForward ? g.startX + c : g.startX + g.countX - 1 - c;
        if (cache.Convert(pixels + 3 * static_cast<std::ptrdiff_t>(x))) colour();
        for (int r = 0; r < g.repeat; ++r) pixel();
    }
}

// The output bytes of one line as they fill: after every pixel Pixel()
// says whether the current byte is complete, Store writes the four inks'
// bytes there and moves to the next one in scan direction. A line that ends
// inside a byte is finished by Finish. On a backward line the same columns
// land on the same bits as on a forward one.
template <Scan kScan>
class LineBytes {
  public:
    static constexpr bool kForward = kScan == Scan::kForward;

    LineBytes(const OutputGeometry& g, std::uint8_t* line, std::uint8_t& result)
        : line_(line),
          stride_(g.planeStride),
          result_(result),
          perByte_(g.pixelsPerByte),
          bits_(g.bitsPerPixel),
          done_(kForward ? g.firstColumn % perByte_ : (perByte_ - 1) - g.LastColumn() % perByte_),
          byte_(kForward ? g.firstColumn / perByte_ : g.LastColumn() / perByte_) {}

    bool Pixel() { return ++done_ == perByte_; }

    void Store(const InkBytes& acc) {
        Put(acc);
        byte_ += kForward ? 1 : -1;
        done_ = 0;
    }

    // The line ends inside a byte: its pixels move to their places (towards
    // the high bits on a forward line, the low bits on a backward one) and
    // the byte is stored. acc is left as stored.
    void Finish(InkBytes& acc) {
        if (done_ == 0) return;
        const int shift = (perByte_ - done_) * bits_;
        for (std::uint8_t& b : acc)
            b = static_cast<std::uint8_t>(kForward ? b << shift : b >> shift);
        Put(acc);
    }

  private:
    // Stores the bytes (K, C, M, Y) at the current byte of the planes C, M,
    // Y, K; the call's result takes their OR until it is nonzero.
    void Put(const InkBytes& acc) {
        const std::uint8_t c = acc[kHtInkC];
        const std::uint8_t m = acc[kHtInkM];
        const std::uint8_t y = acc[kHtInkY];
        const std::uint8_t k = acc[kHtInkK];
        line_[byte_] = c;
        line_[stride_ + byte_] = m;
        line_[2 * stride_ + byte_] = y;
        line_[3 * stride_ + byte_] = k;
        if (result_ == 0) result_ = static_cast<std::uint8_t>(c | m | y | k);
    }

    std::uint8_t* line_;
    std::size_t stride_;
    std::uint8_t& result_;
    int perByte_;
    int bits_;
    int done_;  // pixels of the current byte already assembled
    std::ptrdiff_t byte_;
};

// The state after a pass that ran on locals, as the quantizer called pixel by
// pixel would have left it: noise indexes, amounts of the last colour, and
// per ink the last byte, residual and error-line pointers.
struct PassEnd {
    int noiseIndex;
    int noiseIndex2;
    InkBytes acc;
    std::array<std::int16_t, kInks> residual;
    std::array<std::int16_t*, kInks> write;
    std::array<std::int16_t*, kInks> read;
};

void StorePassEnd(const PassEnd& end, const InkCache& cache, HalftoneState& st) {
    st.nNoiseIndex = end.noiseIndex;
    st.nNoiseIndex2 = end.noiseIndex2;
    cache.Apply(st);
    for (int i = 0; i < kInks; ++i) {
        InkChannel& ink = st.aInk[static_cast<std::size_t>(i)];
        ink.bAcc = end.acc[static_cast<std::size_t>(i)];
        ink.nCorrected = end.residual[static_cast<std::size_t>(i)];
        ink.pErrWrite = end.write[static_cast<std::size_t>(i)];
        ink.pErrRead = end.read[static_cast<std::size_t>(i)];
    }
}

// One line of black-only work in the direction kScan: K alone is decided,
// the other inks print nothing and keep their error-line pointers. Runs on
// locals; the state is read at the start and brought up to date at the end.
template <Scan kScan, Dots kDots>
void BlackOnlyPass(const OutputGeometry& g, HalftoneState& st, InkCache& cache,
                   const std::uint8_t* pixels, LineBytes<kScan> bytes) {
    constexpr int kStep = kScan == Scan::kForward ? kSlotStep : -kSlotStep;

    // A private copy of the ink parameters: no error-line store can alias it.
    InkChannel black = st.aInk[kHtInkK];
    std::int16_t* write = black.pErrWrite;
    std::int16_t* read = black.pErrRead;
    std::int16_t left = write[-kStep];  // residual of the previous pixel
    std::int16_t floor = cache.Floor(kHtInkK);
    std::uint8_t acc = 0;
    quantize_detail::NoiseCursor nc{st.pNoise, st.nNoiseIndex, st.nNoiseIndex2};

    std::ptrdiff_t off = 0;
    WalkLine<kScan>(
        g, cache, pixels,
        [&] {
            black.nInkAmount = cache.Amount(kHtInkK);
            floor = cache.Floor(kHtInkK);
        },
        [&] {
            const int level =
                quantize_detail::DecideInk<kScan, kDots>(black, floor, read[off], left, nc);
            write[off] = left;
            acc = quantize_detail::AddLevel<kScan, kDots>(acc, level);
            off += kStep;
            if (bytes.Pixel()) bytes.Store({acc, 0, 0, 0});
        });
    InkBytes last = {acc, 0, 0, 0};
    bytes.Finish(last);

    PassEnd end{nc.index, nc.index2, last, {}, {}, {}};
    for (int i = 0; i < kInks; ++i) {
        end.residual[static_cast<std::size_t>(i)] = st.aInk[static_cast<std::size_t>(i)].nCorrected;
        end.write[static_cast<std::size_t>(i)] = st.aInk[static_cast<std::size_t>(i)].pErrWrite;
        end.read[static_cast<std::size_t>(i)] = st.aInk[static_cast<std::size_t>(i)].pErrRead;
    }
    end.residual[kHtInkK] = left;
    end.write[kHtInkK] = write + off;
    end.read[kHtInkK] = read + off;
    StorePassEnd(end, cache, st);
}

// Four inks side by side: one 32-bit lane per ink, K, C, M, Y. The inks of a
// pixel only meet in the noise, whose draws do not depend on the image, so
// the four draws of a pixel come from tables (NoiseLanes, ThresholdDraws) and
// its four decisions then run at once, without a branch (DecideLanes).
using InkVector = std::int32_t __attribute__((vector_size(16)));

InkBytes AccBytes(InkVector acc) {
    return {static_cast<std::uint8_t>(acc[0]), static_cast<std::uint8_t>(acc[1]),
            static_cast<std::uint8_t>(acc[2]), static_cast<std::uint8_t>(acc[3])};
}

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

// The moving thresholds and floor re-seeds of successive pixels, four inks a
// pixel, drawn with the noise indexes kept in locals.
template <Dots kDots>
class ThresholdDraws {
  public:
    ThresholdDraws(const NoiseLanes& tables, const HalftoneState& st)
        : tables_(tables),
          random_(kDots == Dots::kWide ? tables.wide.data() : tables.narrow.data()),
          index_(st.nNoiseIndex),
          index2_(st.nNoiseIndex2) {}

    // The thresholds d and re-seeds of the next pixel's four draws.
    void Next(InkVector& d, InkVector& seed) {
        // The primary index wraps before each of the four draws; the doubled
        // tables hold the four entries from p0 on side by side.
        const int p0 = index_ & kNoiseMask;
        index_ = ((p0 + kInks - 1) & kNoiseMask) + 1;
        const std::int32_t* gate = tables_.gate.data() + p0;
        const int dk = Draw(gate[0]);
        const int dc = Draw(gate[1]);
        const int dm = Draw(gate[2]);
        const int dy = Draw(gate[3]);
        d = InkVector{dk, dc, dm, dy};
        seed = NoiseLanes::Load(tables_.seed.data() + p0);
    }

    int Index() const { return index_; }
    int Index2() const { return index2_; }

  private:
    // One draw of the secondary index: the random threshold where the
    // primary entry opened one, else the fixed threshold.
    int Draw(std::int32_t gate) {
        const int q = index2_ & kNoiseMask;
        index2_ = q + gate;
        return quantize_detail::kFixedThreshold +
               ((random_[q] - quantize_detail::kFixedThreshold) & -gate);
    }

    const NoiseLanes& tables_;
    const std::int32_t* random_;
    int index_;
    int index2_;
};

// The 16-bit truncation of every lane, as the narrow residuals wrap.
InkVector Wrap16(InkVector v) {
    return (v << 16) >> 16;
}

// The decision parameters of the four inks for the current colour, shaped so
// that every ink takes the same steps: an ink with no ink amount adds 1, has
// the drain as its only "level" and prints nothing; the binary quantizer has
// level 1 only. A level that cannot be reached gets a threshold no residual
// meets.
template <Dots kDots>
struct InkLanes {
    static constexpr std::int32_t kNever = 1 << 20;
    InkVector amount{}, floor{}, bias{};
    InkVector t1{}, t2{}, t3{};  // thresholds above the moving one
    InkVector a1{}, a2{}, a3{};  // amounts taken away
    InkVector l1{};              // the level of the first threshold: 1, or 0 for the drain

    void Set(const std::array<InkChannel, kInks>& ink, const InkCache& cache) {
        for (int i = 0; i < kInks; ++i) {
            const InkChannel& c = ink[static_cast<std::size_t>(i)];
            const bool none = cache.Amount(i) == 0;
            const bool upper = kDots != Dots::kBinary && !none;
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

// The four decisions of one pixel, as quantize_detail::DecideInk makes each:
// `above` holds the residuals of the line above, `left` those of the
// previous pixel on entry and this pixel's on return. Returns the levels.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline InkVector DecideLanes(const InkLanes<kDots>& lanes, InkVector above,
                                                    InkVector& left, InkVector d, InkVector seed) {
    const InkVector sum = Wrap16(above + left);
    // The wide backward pass halves towards zero, every other pass rounds down.
    const InkVector half =
        (kDots == Dots::kWide && kScan == Scan::kBackward) ? (sum - (sum >> 31)) >> 1 : sum >> 1;
    InkVector v = Wrap16(half + lanes.amount);
    const InkVector low = v < lanes.floor;
    v = (v & ~low) | (Wrap16(lanes.floor + seed) & low);
    v = Wrap16(v + lanes.bias);
    // The highest level whose threshold is met wins.
    const InkVector m3 = v >= d + lanes.t3;
    const InkVector m2 = (v >= d + lanes.t2) & ~m3;
    const InkVector m1 = (v >= d + lanes.t1) & ~m3 & ~m2;
    left = Wrap16(v - ((lanes.a3 & m3) | (lanes.a2 & m2) | (lanes.a1 & m1)));
    return (3 & m3) | (2 & m2) | (lanes.l1 & m1);
}

// One line of four inks in the direction kScan.
template <Scan kScan, Dots kDots>
void LanePass(const OutputGeometry& g, HalftoneState& st, InkCache& cache, const NoiseLanes& tables,
              const std::uint8_t* pixels, LineBytes<kScan> bytes) {
    constexpr bool kForward = kScan == Scan::kForward;
    constexpr int kStep = kForward ? kSlotStep : -kSlotStep;
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;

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
    ThresholdDraws<kDots> draws(tables, st);

    std::ptrdiff_t off = 0;
    WalkLine<kScan>(
        g, cache, pixels, [&] { lanes.Set(ink, cache); },
        [&] {
            InkVector d;
            InkVector seed;
            draws.Next(d, seed);
            const InkVector above = {r0[off], r1[off], r2[off], r3[off]};
            const InkVector level = DecideLanes<kScan, kDots>(lanes, above, left, d, seed);
            w0[off] = static_cast<std::int16_t>(left[0]);
            w1[off] = static_cast<std::int16_t>(left[1]);
            w2[off] = static_cast<std::int16_t>(left[2]);
            w3[off] = static_cast<std::int16_t>(left[3]);
            if constexpr (kForward)
                acc = ((acc << kBits) | level) & 0xFF;
            else
                acc = (acc >> kBits) | (level << (8 - kBits));
            off += kStep;
            if (bytes.Pixel()) bytes.Store(AccBytes(acc));
        });
    InkBytes last = AccBytes(acc);
    bytes.Finish(last);

    StorePassEnd({draws.Index(),
                  draws.Index2(),
                  last,
                  {static_cast<std::int16_t>(left[0]), static_cast<std::int16_t>(left[1]),
                   static_cast<std::int16_t>(left[2]), static_cast<std::int16_t>(left[3])},
                  {w0 + off, w1 + off, w2 + off, w3 + off},
                  {r0 + off, r1 + off, r2 + off, r3 + off}},
                 cache, st);
}

// One line through the quantizers named by the context, pixel by pixel; they
// keep everything in the state.
template <Scan kScan>
void StatePass(const OutputGeometry& g, Quantizer quantize, HalftoneState& st, InkCache& cache,
               const std::uint8_t* pixels, LineBytes<kScan> bytes) {
    auto stateBytes = [&st] {
        return InkBytes{st.aInk[0].bAcc, st.aInk[1].bAcc, st.aInk[2].bAcc, st.aInk[3].bAcc};
    };
    for (InkChannel& ink : st.aInk) ink.bAcc = 0;
    WalkLine<kScan>(
        g, cache, pixels, [&] { cache.Apply(st); },
        [&] {
            quantize(&st);
            if (bytes.Pixel()) bytes.Store(stateBytes());
        });
    InkBytes last = stateBytes();
    bytes.Finish(last);
    for (int i = 0; i < kInks; ++i) st.aInk[static_cast<std::size_t>(i)].bAcc = last[i];
}

// Quantizers fixed at compile time, named by the mode rows. Their passes do
// not call them pixel by pixel: they make the same decisions on locals, so
// that the ink parameters, the noise indexes and each ink's last residual
// stay in registers across the line instead of going through the state and
// the error line.
template <Quantizer kForward, Quantizer kBackward>
struct FixedQuantizers;

template <>
struct FixedQuantizers<QuantizeBinaryForward, QuantizeBinaryBackward> {
    static constexpr Dots kDots = Dots::kBinary;
};
template <>
struct FixedQuantizers<QuantizeForward, QuantizeBackward> {
    static constexpr Dots kDots = Dots::kFourLevel;
};
template <>
struct FixedQuantizers<QuantizeWideForward, QuantizeWideBackward> {
    static constexpr Dots kDots = Dots::kWide;
};

// Quantizers taken from the context, for a pairing no mode row names.
struct ContextQuantizers {
    Quantizer forward;
    Quantizer backward;
};

template <class Quantizers>
constexpr bool kRunsOnLocals = !std::is_same_v<Quantizers, ContextQuantizers>;

// One kernel call: its geometry, the conversion cache and the noise tables,
// set up once, then line after line in either direction. Each line starts
// from the slots the previous one left and swaps them at its end.
template <class Quantizers>
class DiffusionCall {
  public:
    DiffusionCall(EngineContext* ctx, const Quantizers& q, const BandInfo* band, int nStartX,
                  int nCountX)
        : ctx_(ctx),
          st_(*ctx->pHalftoneState),
          q_(q),
          band_(band),
          g_(ctx, nStartX, nCountX),
          cache_(ctx) {
        StartSlots();
        cache_.Apply(st_);
        if constexpr (kRunsOnLocals<Quantizers>) {
            if (st_.nInkMode != kInkModeBlackOnly) tables_.emplace(st_.pNoise);
        }
    }

    // Each source line moves the noise index by the noise entry of its line,
    // so that neighbouring lines draw different random thresholds.
    void OffsetNoise(int source) { st_.nNoiseIndex += st_.pNoise[source & kNoiseMask]; }

    template <Scan kScan>
    void Line(int source, int output) {
        if (g_.columns > 0) {  // no column of the call, no byte to write
            LineBytes<kScan> bytes(g_, OutputLine(output), result_);
            Pass<kScan>(SourceLine(source), bytes);
        }
        // After a line the slot just written holds the line above of the
        // next one. The pointers then address the line's end column, where
        // the reverse pass begins: one column back after a forward line, one
        // on after a backward one.
        const int delta = kScan == Scan::kForward ? -kSlotStep : kSlotStep;
        for (InkChannel& ink : st_.aInk) {
            std::int16_t* written = ink.pErrWrite;
            ink.pErrWrite = ink.pErrRead + delta;
            ink.pErrRead = written + delta;
        }
    }

    std::uint8_t Result() const { return result_; }

  private:
    // Points every ink at the first column's slots: which of the two slots is
    // written depends on the parity the previous calls left.
    void StartSlots() {
        const int even = 2 * g_.firstColumn + 4;
        const int write = st_.nSlotParity == 1 ? even + 1 : even;
        const int read = st_.nSlotParity == 1 ? even : even + 1;
        const std::array<std::int16_t*, kInks> lines = {ctx_->pErrorLineK, ctx_->pErrorLineC,
                                                        ctx_->pErrorLineM, ctx_->pErrorLineY};
        for (int i = 0; i < kInks; ++i) {
            st_.aInk[i].pErrWrite = lines[i] + write;
            st_.aInk[i].pErrRead = lines[i] + read;
        }
    }

    template <Scan kScan>
    void Pass(const std::uint8_t* pixels, LineBytes<kScan> bytes) {
        if constexpr (kRunsOnLocals<Quantizers>) {
            if (st_.nInkMode == kInkModeBlackOnly)
                BlackOnlyPass<kScan, Quantizers::kDots>(g_, st_, cache_, pixels, bytes);
            else
                LanePass<kScan, Quantizers::kDots>(g_, st_, cache_, *tables_, pixels, bytes);
        } else {
            StatePass<kScan>(g_, kScan == Scan::kForward ? q_.forward : q_.backward, st_, cache_,
                             pixels, bytes);
        }
    }

    const std::uint8_t* SourceLine(int line) const {
        return band_->pDataCur + static_cast<std::ptrdiff_t>(line) * band_->nLineBytes;
    }

    std::uint8_t* OutputLine(int line) const {
        return ctx_->pBandLine + static_cast<std::size_t>(line) * kInks * g_.planeStride;
    }

    EngineContext* ctx_;
    HalftoneState& st_;
    Quantizers q_;
    const BandInfo* band_;
    OutputGeometry g_;
    InkCache cache_;
    std::optional<NoiseLanes> tables_;  // the four-ink passes' noise, when they run
    std::uint8_t result_ = 0;
};

// One output line per source line, in serpentine order.
template <class Quantizers>
std::uint8_t DiffuseSerpentine(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                               const BandInfo* band, int nLineCount, int nStartX, int nCountX) {
    DiffusionCall<Quantizers> call(ctx, q, band, nStartX, nCountX);
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        call.OffsetNoise(source);
        if (i % 2 == 0)
            call.template Line<Scan::kForward>(source, i);
        else
            call.template Line<Scan::kBackward>(source, i);
    }
    // Every call starts forward: an odd count leaves the slots swapped.
    HalftoneState& st = *ctx->pHalftoneState;
    st.nSlotParity = (st.nSlotParity + nLineCount) % 2;
    return call.Result();
}

// Two output lines per source line: a forward and a backward pass over it.
template <class Quantizers>
std::uint8_t DiffuseDoubled(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                            const BandInfo* band, int nLineCount, int nStartX, int nCountX) {
    DiffusionCall<Quantizers> call(ctx, q, band, nStartX, nCountX);
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        call.OffsetNoise(source);
        call.template Line<Scan::kForward>(source, 2 * i);
        call.template Line<Scan::kBackward>(source, 2 * i + 1);
    }
    return call.Result();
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
