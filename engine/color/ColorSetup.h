// Per-band colour set-up: colour table, curves, ink limit and adjustments.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;

// Rendering arguments.
inline constexpr int kRenderNatural = 1;
inline constexpr int kRenderVivid = 2;

// Makes the colour table, curves, ink limit and adjustment tables current.
void PrepareColor(EngineContext* ctx);

// Takes the profile's tables or the built-in ones; returns pColorLut.
const std::uint16_t* SetupColorTables(EngineContext* ctx, int nRendering);

// The steps of the set-up.
int RenderingForDocument(const EngineContext* ctx);
void SelectBuiltinTables(EngineContext* ctx, int nRendering);
void ExpandCurves(EngineContext* ctx);
void BuildAdjustTables(EngineContext* ctx);

}  // namespace qn
