// Per-pixel quantizers of the error diffusion. Each decides the dot of every
// ink of one output pixel (K, C, M, Y; K alone in black-only work), keeps the
// residual in the error line and advances the error-line pointers.
//
// The bodies are inline so that a line kernel instantiated for a pair of
// quantizers (ErrorDiffusion.h) runs them without a call per pixel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/halftone/FloorTable.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/HalftoneState.h"

namespace qn {

namespace quantize_detail {

enum class Scan { kForward, kBackward };
enum class Dots { kBinary, kFourLevel, kWide };

// Random thresholds reach 1024 at most; the narrow quantizers stop at 1023.
inline constexpr int kThresholdLimit = 1023;
inline constexpr int kWideThresholdLimit = 2046;
inline constexpr int kFixedThreshold = 2;
inline constexpr int kRandomThresholdBase = 514;

// The noise indexes while a run of pixels is quantized: the line kernels keep
// them in locals, the single-pixel quantizers in the state.
struct NoiseCursor {
    const std::int16_t* noise;
    int index;   // primary: one step per ink and pixel
    int index2;  // secondary: one step per random threshold
};

// All ones when `condition` holds, else zero: the threshold draw uses it so
// that the compiler cannot turn it back into a branch, which would miss at
// random (the gate opens for one entry in eight, at random).
[[gnu::always_inline]] inline int MaskIf(bool condition) {
    return -static_cast<int>(condition);
}

// The moving threshold of one ink decision and the noise entry that re-seeds
// the floor. Both indexes wrap first; the secondary one moves only when the
// primary entry opens a random threshold (one entry in eight).
template <Dots kDots>
[[gnu::always_inline]] inline int NextThreshold(NoiseCursor& nc, int& seed) {
    const int p = nc.index & kNoiseMask;
    const int p2 = nc.index2 & kNoiseMask;
    nc.index = p + 1;
    seed = nc.noise[p];
    const int gate = MaskIf(seed > kNoiseGateLimit);
    const int random = std::clamp(2 * nc.noise[p2] + kRandomThresholdBase, kFixedThreshold,
                                  kDots == Dots::kWide ? kWideThresholdLimit : kThresholdLimit);
    nc.index2 = p2 + (gate & 1);
    return kFixedThreshold + ((random - kFixedThreshold) & gate);
}

// Decides one ink of one pixel from `sum`, the 16-bit sum of the residuals
// of the line above and of the previous pixel, with the moving threshold d
// and the noise entry `noise` that re-seeds the floor. `residual` receives
// this pixel's residual (the value the caller stores in the error line).
// Returns the level 0..3.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline int DecideFromSum(const InkChannel& ink, std::int16_t floor,
                                                std::int16_t sum, int d, int noise,
                                                std::int16_t& residual) {
    constexpr bool kForward = kScan == Scan::kForward;
    // The wide backward pass halves towards zero, every other pass rounds down.
    const int half = (kDots == Dots::kWide && !kForward) ? sum / 2 : sum >> 1;
    int v = static_cast<std::int16_t>(half + ink.nInkAmount);
    if (v < floor) v = static_cast<std::int16_t>(floor + noise / 4);

    int level = 0;
    int take = 0;  // amount the dot (or the drain) takes away
    if (ink.nInkAmount == 0) {
        // No ink: spend accumulated error without printing.
        v = static_cast<std::int16_t>(v + 1);
        if (v >= d + ink.nZeroThreshold) take = ink.nZeroAmount;
    } else if constexpr (kDots == Dots::kBinary) {
        if (v >= d + ink.nThreshold1) {
            level = 1;
            take = ink.nAmount1;
        }
    } else if (v >= d + ink.nThreshold3) {
        level = 3;
        take = ink.nAmount3;
    } else if (v >= d + ink.nThreshold2) {
        level = 2;
        take = ink.nAmount2;
    } else if (v >= d + ink.nThreshold1) {
        level = 1;
        take = ink.nAmount1;
    }
    residual = static_cast<std::int16_t>(v - take);
    return level;
}

// Decides one ink of one pixel. `above` is the residual of the line above,
// `left` holds the residual of the previous pixel on entry and this pixel's
// residual on return. Draws the pixel's threshold from the cursor.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline int DecideInk(const InkChannel& ink, std::int16_t floor,
                                            std::int16_t above, std::int16_t& left,
                                            NoiseCursor& nc) {
    // Half the error of the line above plus that of the previous pixel.
    const auto sum = static_cast<std::int16_t>(above + left);
    int noise = 0;
    const int d = NextThreshold<kDots>(nc, noise);
    return DecideFromSum<kScan, kDots>(ink, floor, sum, d, noise, left);
}

// Puts a level into an output byte being assembled. The leftmost pixel of a
// byte sits in its most significant bits.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline std::uint8_t AddLevel(std::uint8_t acc, int level) {
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;
    if constexpr (kScan == Scan::kForward)
        return static_cast<std::uint8_t>((acc << kBits) | level);
    else
        return static_cast<std::uint8_t>((acc >> kBits) | (level << (8 - kBits)));
}

// One ink of one pixel through the state: forced inline, it runs once per ink
// and output pixel where a kernel calls the quantizer.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline void QuantizeInk(InkChannel& ink, HalftoneState& st) {
    constexpr int kStep = kScan == Scan::kForward ? 2 : -2;  // the two slots of a column
    NoiseCursor nc{st.pNoise, st.nNoiseIndex, st.nNoiseIndex2};
    std::int16_t v = ink.pErrWrite[-kStep];
    const int level = DecideInk<kScan, kDots>(
        ink, kFloorTable[static_cast<std::size_t>(ink.nInkAmount)], *ink.pErrRead, v, nc);
    st.nNoiseIndex = nc.index;
    st.nNoiseIndex2 = nc.index2;
    ink.bAcc = AddLevel<kScan, kDots>(ink.bAcc, level);
    ink.nCorrected = v;
    *ink.pErrWrite = v;
    ink.pErrWrite += kStep;
    ink.pErrRead += kStep;
}

template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline void QuantizePixel(HalftoneState* st) {
    if (st->nInkMode == kInkModeBlackOnly) {
        QuantizeInk<kScan, kDots>(st->aInk[kHtInkK], *st);
        return;
    }
    for (InkChannel& ink : st->aInk) QuantizeInk<kScan, kDots>(ink, *st);
}

}  // namespace quantize_detail

// The entry points below are forced inline into the kernels built for them;
// their addresses still name them in the mode rows and the context.

// Four levels (small, medium, large dot).
[[gnu::always_inline]] inline void QuantizeForward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kForward,
                                   quantize_detail::Dots::kFourLevel>(st);
}
[[gnu::always_inline]] inline void QuantizeBackward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kBackward,
                                   quantize_detail::Dots::kFourLevel>(st);
}

// Two levels: dot or no dot, from the level-1 threshold and amount.
[[gnu::always_inline]] inline void QuantizeBinaryForward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kForward, quantize_detail::Dots::kBinary>(
        st);
}
[[gnu::always_inline]] inline void QuantizeBinaryBackward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kBackward,
                                   quantize_detail::Dots::kBinary>(st);
}

// Four levels on the doubled lines, with the wider threshold range.
[[gnu::always_inline]] inline void QuantizeWideForward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kForward, quantize_detail::Dots::kWide>(
        st);
}
[[gnu::always_inline]] inline void QuantizeWideBackward(HalftoneState* st) {
    quantize_detail::QuantizePixel<quantize_detail::Scan::kBackward, quantize_detail::Dots::kWide>(
        st);
}

}  // namespace qn
