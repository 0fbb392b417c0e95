// The fast pass of the error-diffusion kernels. Per pixel and ink the
// quantizer halves the sum s of the residuals above and before the pixel,
// adds the ink amount, lifts the value to the floor where it fell below it,
// and prints the highest level whose threshold (above the moving threshold d)
// it reaches. Here the same decision is made on s itself: a level is met when
// s > 2d + offset, with an offset per colour and level, and the floor applies
// when s < lowLimit. Pixels at the floor, or whose sums could wrap, go to the
// quantizer's own decision (DecideSlow), which is rare; every other pixel takes
// a handful of vector operations, with the chain from one pixel's residual to
// the next pixel's sum only compare, and, add and subtract.
#include "engine/halftone/FastPass.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/FloorTable.h"
#include "engine/halftone/NoiseTable.h"

namespace qn {
namespace {

using quantize_detail::Dots;
using quantize_detail::Scan;

constexpr int kInks = kDiffusionInks;

// The residuals wrap at 16 bits as the quantizers' do; the arithmetic that may
// wrap is done unsigned.
using UnsignedLanes = std::uint16_t __attribute__((vector_size(8)));

[[gnu::always_inline]] inline Lanes Add(Lanes a, Lanes b) {
    return std::bit_cast<Lanes>(std::bit_cast<UnsignedLanes>(a) + std::bit_cast<UnsignedLanes>(b));
}
[[gnu::always_inline]] inline Lanes Sub(Lanes a, Lanes b) {
    return std::bit_cast<Lanes>(std::bit_cast<UnsignedLanes>(a) - std::bit_cast<UnsignedLanes>(b));
}
[[gnu::always_inline]] inline bool Any(Lanes mask) {
    return std::bit_cast<std::uint64_t>(mask) != 0;
}
// A mask the compiler is not to turn into a blend (a blend is slower than
// the AND it replaces, and it lies on the chain of the pixels' decisions).
// ("v": any vector register, the upper sixteen of AVX-512 included. Clang
// takes an eight-byte vector operand for an MMX one and does not make the
// blend, so it goes without.)
[[gnu::always_inline]] inline Lanes Opaque(Lanes mask) {
#if defined(__x86_64__) && !defined(__clang__)
    asm("" : "+v"(mask));
#endif
    return mask;
}
[[gnu::always_inline]] inline Lanes LoadLanes(const std::int16_t* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The threshold offset of a level an ink cannot reach: no sum the fast pass
// decides on, less a threshold's excess, comes near it.
constexpr std::int16_t kNever = 20000;
// The level parameters the fast pass's arithmetic is checked for; a mode
// outside them (none of the mode rows) runs pixel by pixel.
constexpr int kLevelLow = -3000;
constexpr int kLevelHigh = 10000;

}  // namespace

InkLevels::InkLevels(const InkChannel& ink, Dots dots) {
    const bool binary = dots == Dots::kBinary;
    const int e3 = binary ? kNever : ink.nThreshold3;
    const int e2 = binary ? kNever : std::min<int>(ink.nThreshold2, e3);
    const int e1 = std::min<int>(ink.nThreshold1, e2);
    rise = {e1, e2, e3};
    step = {ink.nAmount1, binary ? 0 : ink.nAmount2 - ink.nAmount1,
            binary ? 0 : ink.nAmount3 - ink.nAmount2};
    drainThreshold = ink.nZeroThreshold;
    drainAmount = ink.nZeroAmount;
    auto in = [](int v) { return v >= kLevelLow && v <= kLevelHigh; };
    valid = in(ink.nThreshold1) && in(ink.nAmount1) && in(drainThreshold) && in(drainAmount) &&
            (binary ||
             (in(ink.nThreshold2) && in(ink.nThreshold3) && in(ink.nAmount2) && in(ink.nAmount3)));
    // A residual is the corrected value less what its level takes. The top
    // level takes at least a full ink amount and the drain at least 1, so
    // neither leaves more than the half sum it came from; below the top the
    // value lies below the next threshold, at most 2046 + 3000; and no level
    // takes more than 3000 from a value that reached its threshold (at least
    // 2 - 2000). So residuals of at most 8000 stay so, and no sum of two of
    // them wraps or passes kFastSumLimit.
    auto modest = [](int v) { return v >= -2000 && v <= 3000; };
    auto take = [](int v) { return v >= 0 && v <= 3000; };
    const int top = binary ? ink.nAmount1 : ink.nAmount3;
    bounded = valid && top >= 1023 && drainAmount >= 1 && take(drainAmount) &&
              modest(drainThreshold) && take(ink.nAmount1) && modest(e1) &&
              (binary || (take(ink.nAmount2) && take(ink.nAmount3) && modest(e2) && modest(e3)));
}

namespace {

// What the fast pass needs of the current colour, per lane. With s the sum of
// the two neighbouring residuals, h = s / 2 and V = h + amount (+ 1 for an ink
// without amount, the drain's step), a level is met when V reaches the moving
// threshold d plus the level's threshold, that is when s > 2d + offset, or
// with the line's excess e = 2 (d - 2), when s - e > offset + 4; the floor
// applies when s < lowLimit. The wide backward pass halves towards zero; it
// decides on s + 1 for a negative s instead, whose half rounded down is the
// half of s rounded towards zero, so the same limits hold for it. Unused lanes
// (black-only work) never meet the floor and stay at 0.
struct ColourLanes {
    Lanes base{};      // amount, + 1 without amount
    Lanes lowLimit{};  // sums below it meet the floor
    std::array<Lanes, 3> offset{};
    std::array<Lanes, 3> step{};
    Lanes shown{};  // all ones where the levels are printed, 0 for the drain

    void Set(const std::array<InkLevels, kInks>& levels, const CallColour& colour, int lanes) {
        constexpr int kFixed = 2 * quantize_detail::kFixedThreshold;  // 2d of the fixed threshold
        for (int i = 0; i < kInks; ++i) {
            if (i >= lanes) {
                base[i] = 0;
                lowLimit[i] = INT16_MIN;
                for (int k = 0; k < 3; ++k) {
                    offset[k][i] = kNever;
                    step[k][i] = 0;
                }
                shown[i] = 0;
                continue;
            }
            const InkLevels& l = levels[static_cast<std::size_t>(i)];
            const int amount = colour.aAmount[static_cast<std::size_t>(i)];
            const bool none = amount == 0;
            const int a0 = amount + (none ? 1 : 0);
            base[i] = static_cast<std::int16_t>(a0);
            const int floor = colour.aFloor[static_cast<std::size_t>(i)];
            lowLimit[i] = static_cast<std::int16_t>(2 * (floor - amount));
            for (int k = 0; k < 3; ++k) {
                const int rise = none ? (k == 0 ? l.drainThreshold : kNever)
                                      : l.rise[static_cast<std::size_t>(k)];
                const int met = 2 * rise - 1 - 2 * a0 + kFixed;
                offset[k][i] = static_cast<std::int16_t>(rise == kNever ? kNever : met);
                step[k][i] = static_cast<std::int16_t>(none ? (k == 0 ? l.drainAmount : 0)
                                                            : l.step[static_cast<std::size_t>(k)]);
            }
            shown[i] = static_cast<std::int16_t>(none ? 0 : -1);
        }
    }
};

// The residuals and (minus) the dot levels of one pixel's inks.
struct LaneDecision {
    Lanes residual;
    Lanes level;
};

// The moving thresholds d of a pixel's draws from the line's excesses (see
// DrawThresholds).
[[gnu::always_inline]] inline Lanes MovingThresholds(Lanes excess) {
    return (excess >> 1) + static_cast<std::int16_t>(quantize_detail::kFixedThreshold);
}

// One pixel's inks exactly as the quantizer decides them, for the pixels the
// fast arithmetic does not cover (the floor, or sums that may wrap).
template <Scan kScan, Dots kDots, int kLanes>
[[gnu::noinline]] LaneDecision DecideSlow(const std::array<InkChannel, kInks>& ink,
                                          const CallColour& colour, Lanes sum, Lanes d,
                                          const std::int16_t* noise, int firstDraw) {
    std::array<std::int16_t, kInks> residual{};
    std::array<std::int16_t, kInks> level{};
    for (int i = 0; i < kLanes; ++i) {
        InkChannel c = ink[static_cast<std::size_t>(i)];
        c.nInkAmount = colour.aAmount[static_cast<std::size_t>(i)];
        const int lv = quantize_detail::DecideFromSum<kScan, kDots>(
            c, colour.aFloor[static_cast<std::size_t>(i)], sum[i], d[i],
            noise[(firstDraw + i) & kNoiseMask], residual[static_cast<std::size_t>(i)]);
        level[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(-lv);
    }
    return {std::bit_cast<Lanes>(residual), std::bit_cast<Lanes>(level)};
}

// Stores the low bytes of the lanes (K, C, M, Y) at one byte of the planes
// C, M, Y, K; `result` takes their OR until it is nonzero.
[[gnu::always_inline]] inline void PutBytes(Lanes acc, std::uint8_t* at, std::size_t stride,
                                            std::uint8_t& result) {
    const auto k = static_cast<std::uint8_t>(acc[0]);
    const auto c = static_cast<std::uint8_t>(acc[1]);
    const auto m = static_cast<std::uint8_t>(acc[2]);
    const auto y = static_cast<std::uint8_t>(acc[3]);
    at[0] = c;
    at[stride] = m;
    at[2 * stride] = y;
    at[3 * stride] = k;
    if (result == 0) result = static_cast<std::uint8_t>(c | m | y | k);
}

// Where a fast line stands between pixels.
struct PassState {
    Lanes sum;                       // the next pixel's sum of the residuals above and before it
    Lanes acc;                       // the output byte being assembled, per lane
    Lanes residual;                  // the last pixel's residuals
    int column;                      // the next pixel's column, relative to the call's first one
    int done;                        // pixels of the current byte already assembled
    const std::int16_t* thresholds;  // the next pixel's threshold excesses
    std::uint8_t* byte;              // the current byte of plane C
    std::uint8_t result;             // the call's result so far
};

// The line's fixed parts, as the pixel loop reads them.
struct PassFrame {
    const Lanes* __restrict above;  // column c at above[c], zeros at -1 and at the end
    Lanes* __restrict written;      // this line's residuals, same layout
    std::size_t stride;             // bytes of one output plane
};

// A pixel's level (minus the dot level per lane) into the byte being
// assembled: the leftmost pixel of a byte sits in its high bits.
template <Scan kScan, int kBits>
[[gnu::always_inline]] inline Lanes AddLevel(Lanes acc, Lanes level) {
    if constexpr (kScan == Scan::kForward) {
        return Sub(std::bit_cast<Lanes>(std::bit_cast<UnsignedLanes>(acc) << kBits), level);
    } else {
        // level < 0: minus it shifted to the top is the level's top bits.
        const UnsignedLanes top = std::bit_cast<UnsignedLanes>(level) << (8 - kBits);
        return Sub(std::bit_cast<Lanes>(std::bit_cast<UnsignedLanes>(acc) >> kBits),
                   std::bit_cast<Lanes>(top));
    }
}

// The end of a pixel decided exactly: its residual into the line, its level
// into the byte being assembled, and on to the next pixel.
template <Scan kScan, Dots kDots, int kLanes>
[[gnu::always_inline]] inline void FinishPixel(PassState& s, const PassFrame& f, Lanes next,
                                               Lanes level) {
    constexpr bool kForward = kScan == Scan::kForward;
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;
    constexpr int kPerByte = 8 / kBits;
    f.written[s.column] = s.residual;
    s.acc = AddLevel<kScan, kBits>(s.acc, level);
    if (++s.done == kPerByte) {
        PutBytes(s.acc, s.byte, f.stride, s.result);
        s.byte += kForward ? 1 : -1;
        s.done = 0;
    }
    s.sum = next;
    s.column += kForward ? 1 : -1;
    s.thresholds += kLanes;
}

[[gnu::always_inline]] inline Lanes ThresholdsAt(const std::int16_t* d, int lanes) {
    return lanes == kInks ? LoadLanes(d) : Lanes{d[0], 0, 0, 0};
}

// Up to `count` pixels of one colour that the fast arithmetic covers; stops
// before the first one it does not. Returns the pixels done. Everything it
// reads lives in locals, and it calls nothing, so that every lane stays in a
// register. Whole bytes (a byte's pixels from its first) run unrolled, their
// bookkeeping once per byte.
template <Scan kScan, Dots kDots, int kLanes, bool kBounded>
[[gnu::always_inline]] inline int StretchBody(PassState& io, const PassFrame& f,
                                              const ColourLanes& colour, int count) {
    constexpr bool kForward = kScan == Scan::kForward;
    constexpr bool kHalfToZero = kDots == Dots::kWide && !kForward;
    constexpr int kLevels = kDots == Dots::kBinary ? 1 : 3;
    constexpr int kStep = kForward ? 1 : -1;
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;
    constexpr int kPerByte = 8 / kBits;
    Lanes sum = io.sum;
    Lanes acc = io.acc;
    Lanes residual = io.residual;
    const Lanes* above = f.above + io.column + kStep;  // the next pixel's neighbour above
    Lanes* written = f.written + io.column;
    const std::int16_t* thresholds = io.thresholds;
    const Lanes base = colour.base;
    const Lanes lowLimit = colour.lowLimit;
    const Lanes offset1 = colour.offset[0], offset2 = colour.offset[1], offset3 = colour.offset[2];
    const Lanes step1 = colour.step[0], step2 = colour.step[1], step3 = colour.step[2];
    const Lanes shown = colour.shown;
    // Pixel k of the run from here; false, with nothing changed, for a pixel
    // the fast arithmetic does not cover.
    auto pixel = [&](int k) __attribute__((always_inline)) {
        // The pass that halves towards zero decides on s + 1 where s is
        // negative (see ColourLanes).
        Lanes tested = sum;
        if constexpr (kHalfToZero) tested = Sub(sum, sum >> 15);
        // A bounded line's sums cannot reach the limit (DiffusionCall proves
        // it for the call); other lines test every sum.
        const Lanes off =
            kBounded ? lowLimit > tested : (lowLimit > tested) | (sum > kFastSumLimit);
        if (__builtin_expect(Any(off), 0)) return false;
        // What passes the moving threshold; a level is met where that passes
        // the level's offset.
        const Lanes excess = ThresholdsAt(thresholds + k * kLanes, kLanes);
        const Lanes met1 = Opaque(tested > excess + offset1);
        const Lanes halfBase = Add(tested >> 1, base);  // the residual before the dot
        const Lanes next = Add(halfBase, above[k * kStep]);
        const Lanes taken1 = met1 & step1;
        Lanes level = met1;
        if constexpr (kLevels == 3) {
            const Lanes met2 = Opaque(tested > excess + offset2);
            const Lanes met3 = Opaque(tested > excess + offset3);
            const Lanes taken23 = Add(met2 & step2, met3 & step3);
            level += met2 + met3;
            // The next pixel's sum by the shortest way from the decisions.
            residual = Sub(Sub(halfBase, taken1), taken23);
            sum = Sub(Sub(next, taken1), taken23);
        } else {
            residual = Sub(halfBase, taken1);
            sum = Sub(next, taken1);
        }
        written[k * kStep] = residual;
        acc = AddLevel<kScan, kBits>(acc, level & shown);
        return true;
    };
    int n = 0;
    int done = io.done;
    std::uint8_t* byte = io.byte;
    std::uint8_t result = io.result;
    for (; n < count && pixel(0); ++n) {
        above += kStep;
        written += kStep;
        thresholds += kLanes;
        if (++done == kPerByte) {
            PutBytes(acc, byte, f.stride, result);
            byte += kStep;
            done = 0;
        }
    }
    io.sum = sum;
    io.acc = acc;
    io.residual = residual;
    io.column += n * kStep;
    io.done = done;
    io.thresholds = thresholds;
    io.byte = byte;
    io.result = result;
    return n;
}

// The stretch compiled for the instruction sets the machine may offer,
// picked once when the program first needs it. The arithmetic is the same
// integer arithmetic in each, so each prints the same bytes; the wider sets
// only have more registers and three-operand instructions.
using StretchFunction = int (*)(PassState&, const PassFrame&, const ColourLanes&, int);

template <Scan kScan, Dots kDots, int kLanes, bool kBounded>
int StretchPortable(PassState& s, const PassFrame& f, const ColourLanes& colour, int count) {
    return StretchBody<kScan, kDots, kLanes, kBounded>(s, f, colour, count);
}

#if defined(__x86_64__)
template <Scan kScan, Dots kDots, int kLanes, bool kBounded>
[[gnu::target("avx2")]] int StretchAvx2(PassState& s, const PassFrame& f, const ColourLanes& colour,
                                        int count) {
    return StretchBody<kScan, kDots, kLanes, kBounded>(s, f, colour, count);
}

template <Scan kScan, Dots kDots, int kLanes, bool kBounded>
[[gnu::target("avx2,avx512f,avx512bw,avx512vl")]] int StretchAvx512(PassState& s,
                                                                    const PassFrame& f,
                                                                    const ColourLanes& colour,
                                                                    int count) {
    return StretchBody<kScan, kDots, kLanes, kBounded>(s, f, colour, count);
}
#endif

// The widest build the machine runs; the answer cannot change while the
// program runs, so it is asked once.
DiffusionVariant BestVariant() {
#if defined(__x86_64__)
    static const DiffusionVariant best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl"))
            return DiffusionVariant::kAvx512;
        if (__builtin_cpu_supports("avx2")) return DiffusionVariant::kAvx2;
        return DiffusionVariant::kPortable;
    }();
    return best;
#else
    return DiffusionVariant::kPortable;
#endif
}

template <Scan kScan, Dots kDots, int kLanes, bool kBounded>
StretchFunction PickStretch(DiffusionVariant asked) {
    const DiffusionVariant v = asked == DiffusionVariant::kBest ? BestVariant() : asked;
    switch (v) {
#if defined(__x86_64__)
        case DiffusionVariant::kAvx512:
            return StretchAvx512<kScan, kDots, kLanes, kBounded>;
        case DiffusionVariant::kAvx2:
            return StretchAvx2<kScan, kDots, kLanes, kBounded>;
#endif
        default:
            return StretchPortable<kScan, kDots, kLanes, kBounded>;
    }
}

// One line of the fast pass: the runs of one colour in scan order, each
// through the stretch, with the pixels the stretch leaves decided exactly.
// (One function per kind of line: inlined into the dispatch below, the twelve
// kinds would share one frame and its registers.)
template <Scan kScan, Dots kDots, int kLanes>
[[gnu::noinline]] FastLineEnd LanePass(const FastLine& line,
                                       const std::array<InkChannel, kInks>& ink,
                                       const std::array<InkLevels, kInks>& levels,
                                       CallColour& colour, std::uint8_t* out,
                                       std::uint8_t& callResult) {
    constexpr bool kForward = kScan == Scan::kForward;
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;
    constexpr int kPerByte = 8 / kBits;
    const OutputGeometry& g = *line.g;
    const StretchFunction stretch = line.bBounded
                                        ? PickStretch<kScan, kDots, kLanes, true>(line.variant)
                                        : PickStretch<kScan, kDots, kLanes, false>(line.variant);

    const PassFrame frame{line.above, line.written, g.planeStride};
    const int first = kForward ? 0 : g.columns - 1;
    PassState s{Add(line.above[first], line.left),
                Lanes{},
                Lanes{},
                first,
                kForward ? g.firstColumn % kPerByte : (kPerByte - 1) - g.LastColumn() % kPerByte,
                line.thresholds,
                out + (kForward ? g.firstColumn / kPerByte : g.LastColumn() / kPerByte),
                callResult};
    ColourLanes lanes;
    const ColourRun* runs = line.runs->Runs();
    const int runCount = line.runs->RunCount();
    constexpr std::array<std::int16_t, 4> kNoAmount{};
    const std::array<std::int16_t, 4> noFloor = {kFloorTable[0], kFloorTable[0], kFloorTable[0],
                                                 kFloorTable[0]};
    for (int run = 0; run < runCount; ++run) {
        const int r = kForward ? run : runCount - 1 - run;
        const ColourRun& cr = runs[r];
        // Paper white before the call's first other colour stays unconverted.
        const bool unconverted = cr.bWhite && !colour.bMet;
        colour.bMet = colour.bMet || !cr.bWhite;
        const std::array<std::int16_t, 4>& amount = unconverted ? kNoAmount : cr.aAmount;
        if (run == 0 || amount != colour.aAmount) {
            colour.aAmount = amount;
            colour.aFloor = unconverted ? noFloor : cr.aFloor;
            lanes.Set(levels, colour, kLanes);
        }
        const int end = r + 1 < runCount ? runs[r + 1].nStart : line.runs->End();
        const int pixels = (end - cr.nStart) * g.repeat;
        for (int n = stretch(s, frame, lanes, pixels); n < pixels;
             n += 1 + stretch(s, frame, lanes, pixels - n - 1)) {
            // A pixel at the floor, or whose sums may wrap: decided exactly.
            const int processed = kForward ? s.column : g.columns - 1 - s.column;
            const LaneDecision exact = DecideSlow<kScan, kDots, kLanes>(
                ink, colour, s.sum, MovingThresholds(ThresholdsAt(s.thresholds, kLanes)),
                line.noise, line.noiseStart + processed * kLanes);
            s.residual = exact.residual;
            FinishPixel<kScan, kDots, kLanes>(
                s, frame, Add(line.above[s.column + (kForward ? 1 : -1)], exact.residual),
                exact.level);
        }
    }
    FastLineEnd end{{static_cast<std::uint8_t>(s.acc[0]), static_cast<std::uint8_t>(s.acc[1]),
                     static_cast<std::uint8_t>(s.acc[2]), static_cast<std::uint8_t>(s.acc[3])},
                    s.residual};
    if (s.done != 0) {
        // The line ends inside a byte: its pixels move to their places.
        const int shift = (kPerByte - s.done) * kBits;
        for (std::uint8_t& b : end.acc)
            b = static_cast<std::uint8_t>(kForward ? b << shift : b >> shift);
        PutBytes(Lanes{end.acc[0], end.acc[1], end.acc[2], end.acc[3]}, s.byte, g.planeStride,
                 s.result);
    }
    callResult = s.result;
    return end;
}

template <Dots kDots>
FastLineEnd RunFor(bool forward, int lanes, const FastLine& line,
                   const std::array<InkChannel, kInks>& ink,
                   const std::array<InkLevels, kInks>& levels, CallColour& colour,
                   std::uint8_t* out, std::uint8_t& result) {
    if (forward)
        return lanes == kInks
                   ? LanePass<Scan::kForward, kDots, kInks>(line, ink, levels, colour, out, result)
                   : LanePass<Scan::kForward, kDots, 1>(line, ink, levels, colour, out, result);
    return lanes == kInks
               ? LanePass<Scan::kBackward, kDots, kInks>(line, ink, levels, colour, out, result)
               : LanePass<Scan::kBackward, kDots, 1>(line, ink, levels, colour, out, result);
}

}  // namespace

FastLineEnd RunFastLine(bool forward, Dots dots, int lanes, const FastLine& line,
                        const std::array<InkChannel, kInks>& ink,
                        const std::array<InkLevels, kInks>& levels, CallColour& colour,
                        std::uint8_t* out, std::uint8_t& result) {
    switch (dots) {
        case Dots::kBinary:
            return RunFor<Dots::kBinary>(forward, lanes, line, ink, levels, colour, out, result);
        case Dots::kFourLevel:
            return RunFor<Dots::kFourLevel>(forward, lanes, line, ink, levels, colour, out, result);
        case Dots::kWide:
            break;
    }
    return RunFor<Dots::kWide>(forward, lanes, line, ink, levels, colour, out, result);
}

bool DiffusionVariantAvailable(DiffusionVariant variant) {
    switch (variant) {
        case DiffusionVariant::kBest:
        case DiffusionVariant::kPortable:
            return true;
        case DiffusionVariant::kAvx2:
            return BestVariant() == DiffusionVariant::kAvx2 ||
                   BestVariant() == DiffusionVariant::kAvx512;
        case DiffusionVariant::kAvx512:
            return BestVariant() == DiffusionVariant::kAvx512;
    }
    return false;
}

}  // namespace qn
