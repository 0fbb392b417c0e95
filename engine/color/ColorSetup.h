// Per-band colour set-up: colour table, curves, ink limit and adjustments.
#pragma once

#include <array>
#include <cstdint>

#include "engine/color/ColorLayout.h"

namespace qn {

struct EngineContext;

// The last expansion of one curve of the curve set.
template <typename T>
struct CurveMemo {
    bool bValid = false;
    std::array<std::uint16_t, kCurvePoints> aPoints{};
    std::array<T, kExpandedSize> aCurve{};
};

// The last expansion of each of the eight curves, kept for the job with the
// engine memory (EngineContext::pCurveMemos). Every band sets up its colour
// afresh, nearly always from the same curve set, and an expansion in
// extended precision costs far more than the copy that replaces it.
struct CurveMemos {
    std::array<CurveMemo<std::uint16_t>, 4> aInk;
    std::array<CurveMemo<std::int16_t>, 4> aOffset;
};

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
