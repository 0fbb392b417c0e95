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
#include "engine/halftone/HalftoneState.h"
#include "engine/halftone/NoiseTable.h"

namespace qn {

namespace quantize_detail {

enum class Scan { kForward, kBackward };
enum class Dots { kBinary, kFourLevel, kWide };

// Random thresholds reach 1024 at most; the narrow quantizers stop at 1023.
inline constexpr int kThresholdLimit = 1023;
inline constexpr int kWideThresholdLimit = 2046;
inline constexpr int kFixedThreshold = 2;
inline constexpr int kRandomThresholdBase = 514;

// Forced inline: it runs once per ink and output pixel.
template <Scan kScan, Dots kDots>
[[gnu::always_inline]] inline void QuantizeInk(InkChannel& ink, HalftoneState& st) {
    constexpr bool kForward = kScan == Scan::kForward;
    constexpr int kStep = kForward ? 2 : -2;  // the two slots of a column
    const std::int16_t* noise = st.pNoise;

    // Half the error of the line above plus that of the previous pixel.
    const auto sum = static_cast<std::int16_t>(*ink.pErrRead + ink.pErrWrite[-kStep]);
    // The wide backward pass halves towards zero, every other pass rounds down.
    const int half = (kDots == Dots::kWide && !kForward) ? sum / 2 : sum >> 1;
    auto v = static_cast<std::int16_t>(half + ink.nInkAmount);

    st.nNoiseIndex &= kNoiseMask;
    st.nNoiseIndex2 &= kNoiseMask;
    const int p = st.nNoiseIndex;
    const std::int16_t floor = kFloorTable[static_cast<std::size_t>(ink.nInkAmount)];
    if (v < floor) v = static_cast<std::int16_t>(floor + noise[p] / 4);

    st.nNoiseIndex = p + 1;
    int d = kFixedThreshold;
    if (noise[p] > kNoiseGateLimit) {
        d = 2 * noise[st.nNoiseIndex2] + kRandomThresholdBase;
        ++st.nNoiseIndex2;
        d = std::clamp(d, kFixedThreshold,
                       kDots == Dots::kWide ? kWideThresholdLimit : kThresholdLimit);
    }

    int level = 0;
    if (ink.nInkAmount == 0) {
        // No ink: spend accumulated error without printing.
        v = static_cast<std::int16_t>(v + 1);
        if (v >= d + ink.nZeroThreshold) v = static_cast<std::int16_t>(v - ink.nZeroAmount);
    } else if constexpr (kDots == Dots::kBinary) {
        if (v >= d + ink.nThreshold1) {
            level = 1;
            v = static_cast<std::int16_t>(v - ink.nAmount1);
        }
    } else {
        if (v >= d + ink.nThreshold3) {
            level = 3;
            v = static_cast<std::int16_t>(v - ink.nAmount3);
        } else if (v >= d + ink.nThreshold2) {
            level = 2;
            v = static_cast<std::int16_t>(v - ink.nAmount2);
        } else if (v >= d + ink.nThreshold1) {
            level = 1;
            v = static_cast<std::int16_t>(v - ink.nAmount1);
        }
    }

    // The leftmost pixel of a byte sits in its most significant bits.
    constexpr int kBits = kDots == Dots::kBinary ? 1 : 2;
    if constexpr (kForward)
        ink.bAcc = static_cast<std::uint8_t>((ink.bAcc << kBits) | level);
    else
        ink.bAcc = static_cast<std::uint8_t>((ink.bAcc >> kBits) | (level << (8 - kBits)));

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
