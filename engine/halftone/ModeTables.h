// Mode tables of the halftoning: for each print-mode key the line kernel, the
// output geometry and, for error diffusion, the quantizers and dot levels.
#pragma once

#include <array>
#include <cstdint>

#include "engine/setup/HalftoneState.h"

namespace qn {

// The eight level parameters of an ink, in the order of InkChannel:
// thresholds 3, 2, 1; amounts 3, 2, 1; zero threshold, zero amount.
using LevelSet = std::array<std::int16_t, 8>;

struct DitherModeRow {
    std::uint32_t nKey;
    LineKernel pfnKernel;
    std::uint32_t nPlaneStride;
    std::uint32_t nPixelsPerByte;
    std::uint32_t nBitsPerPixel;
    std::uint32_t nHorizontalRepeat;
};

struct DiffusionModeRow {
    std::uint32_t nKey;
    LineKernel pfnKernel;
    std::uint32_t nPlaneStride;
    std::uint32_t nPixelsPerByte;
    std::uint32_t nBitsPerPixel;
    std::uint32_t nHorizontalRepeat;
    Quantizer pfnQuantizeForward;
    Quantizer pfnQuantizeBackward;
    std::array<LevelSet, 4> aLevel;  // K, C, M, Y (the same values for every ink)
};

// Level-parameter sets: which dot sizes a set can produce is noted with it.
inline constexpr LevelSet kLevelsB = {0, 0, 0, 1023, 1023, 1023, 0, 420};      // dot or none
inline constexpr LevelSet kLevelsM1 = {422, 302, 0, 1023, 422, 302, 0, 302};   // levels 0..3
inline constexpr LevelSet kLevelsM2 = {422, 0, 9999, 1023, 422, 302, 0, 420};  // 0, 2, 3
inline constexpr LevelSet kLevelsW1 = {800, 600, 0, 1536, 800, 600, 0, 540};   // 0..3
inline constexpr LevelSet kLevelsW2 = {800, 0, 9999, 1536, 800, 600, 0, 420};  // 0, 2, 3
inline constexpr LevelSet kLevelsW3 = {32, 600, 0, 1536, 800, 600, 0, 540};    // 0, 1, 3
inline constexpr LevelSet kLevelsW4 = {600, 480, 0, 1536, 600, 480, 0, 420};   // 0..3

inline constexpr std::size_t kDitherModeRows = 3;
inline constexpr std::size_t kDiffusionModeRows = 17;

// Searched in order; the first row whose key matches is taken.
extern const std::array<DitherModeRow, kDitherModeRows> kDitherModeTable;
extern const std::array<DiffusionModeRow, kDiffusionModeRows> kDiffusionModeTable;

// The first row with the key, or null.
const DitherModeRow* FindDitherRow(std::uint32_t key);
const DiffusionModeRow* FindDiffusionRow(std::uint32_t key);

}  // namespace qn
