// RGB to ink conversion on the per-pixel path: tetrahedral interpolation in the
// current colour table, then one of the two ink stages.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;

// Converts three bytes R, G, B into four device values C, M, Y, K (0..1023;
// in black-only mono all four hold the adjusted gray amount 0..255).
void ConvertPixel(const std::uint8_t* rgb, std::uint16_t* out, const EngineContext* ctx);

// Error-diffusion ink stage: curves, black-indexed offsets, total ink limit.
void ApplyInkCurves(const std::uint16_t* in, std::uint16_t* out, const EngineContext* ctx);

// Ordered-dither ink stage: curves, colour raised to black, limit above black.
void ApplyInkCurvesStacked(const std::uint16_t* in, std::uint16_t* out, const EngineContext* ctx);

}  // namespace qn
