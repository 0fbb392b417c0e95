// The two halftoning methods as rows: what each does differently, read by
// every stage from the row the band's halftone selection picked.
#pragma once

#include <cstdint>

#include "engine/setup/HalftoneState.h"

namespace qn {

// Ordered dither: one bit per pixel against the threshold matrix, colour
// stacked under black.
extern const HalftoneMethod kDitherMethod;
// Error diffusion: one or two bits per pixel, the error carried on to the
// next pixel and line.
extern const HalftoneMethod kDiffusionMethod;

// The row of a method code (EngineContext::nHalftoneMethod); any code but
// ordered dither's is error diffusion, as the mode rows are looked up.
const HalftoneMethod& HalftoneMethodOf(std::uint8_t nCode);

// Makes the method of nCode the context's, its code and its row, as the
// halftone selection does for a band: for the tools and tests that drive the
// colour stages or the raster output without it.
void UseHalftoneMethod(EngineContext* ctx, std::uint8_t nCode);

}  // namespace qn
