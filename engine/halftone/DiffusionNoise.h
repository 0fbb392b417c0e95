// The noise of the error diffusion laid out for whole lines. The quantizers
// draw one entry per ink and pixel with the primary noise index; where the
// entry opens a random threshold (one in eight) the secondary index moves on
// and gives the threshold. Neither depends on the image, so the thresholds of
// a line can be drawn before it is halftoned, and where the cursors stand
// after any number of draws follows from the table alone.
#pragma once

#include <array>
#include <cstdint>

#include "engine/halftone/NoiseTable.h"

namespace qn {

// Where the two noise indexes stand, as HalftoneState keeps them.
struct NoiseCursors {
    int index;   // primary: one step per ink and pixel
    int index2;  // secondary: one step per random threshold
};

// A noise table prepared for drawing lines of thresholds.
struct DiffusionNoise {
    const std::int16_t* pNoise;  // the table this was made from
    // Random thresholds of the narrow and the wide quantizers, as lines of
    // thresholds keep them (DrawThresholds); each table twice in a row, so
    // that a run of them read from any entry needs no wrapping.
    std::array<std::int16_t, 2 * kNoiseSize> aNarrow;
    std::array<std::int16_t, 2 * kNoiseSize> aWide;
    std::array<std::int16_t, kNoiseSize> aGates;  // positions that open a random threshold, rising
    std::array<std::int16_t, kNoiseSize + 1> aOpenBefore;  // gates at positions below p
    int nGates;

    explicit DiffusionNoise(const std::int16_t* noise);

    // The preparation of kNoiseTable, made once.
    static const DiffusionNoise& Standard();
};

// Fills e[0 .. count) with the moving thresholds d of `count` successive
// draws from the cursors `at` (wide: the limit of the wide quantizer) and
// returns the cursors after them, exactly as the quantizers leave them. The
// thresholds are kept as the fast pass tests them, on the sum of two
// residuals: e = 2 (d - 2), twice the excess over the fixed threshold, 0 for
// seven draws in eight.
NoiseCursors DrawThresholds(const DiffusionNoise& noise, bool wide, NoiseCursors at, int count,
                            std::int16_t* e);

// The cursors after `count` draws from `at`, without the thresholds.
NoiseCursors AdvanceCursors(const DiffusionNoise& noise, NoiseCursors at, int count);

}  // namespace qn
