// Engine memory for the colour tests: a context with its own adjustment
// tables, curve area, profile buffer and halftone state, and profile files
// for fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"
#include "tests/support/Files.h"
#include "tools/mkprofile/ProfileFile.h"

namespace qn::test {

struct ColorEngine {
    std::vector<std::uint8_t> adjust = std::vector<std::uint8_t>(1792, 0);
    std::vector<std::uint16_t> curveArea = std::vector<std::uint16_t>(18432 / 2, 0);
    std::vector<std::uint16_t> profile = std::vector<std::uint16_t>(kProfileBufferBytes / 2, 0);
    HalftoneState state{};
    EngineContext ctx{};

    ColorEngine() {
        ctx.pAdjustTables = adjust.data();
        ctx.pCurveArea = curveArea.data();
        ctx.pProfileBuffer = reinterpret_cast<std::uint8_t*>(profile.data());
        ctx.pHalftoneState = &state;
        ctx.nColorMode = kColorModeColor;
        ctx.nDocumentType = 1;
        ctx.bColorMatch = 1;
        ctx.wPrintMode = 0x300;
        UseHalftoneMethod(&ctx, kMethodDiffusion);
        ctx.pCurveSet = profile.data();
        ctx.pProfileLut = profile.data() + kProfileLutStart;
        ctx.pInkCurves = curveArea.data() + kAreaInkStart;
        ctx.pKOffsets = reinterpret_cast<std::int16_t*>(curveArea.data() + kAreaOffsetStart);
        ctx.pGrayCurve = curveArea.data() + kAreaGrayStart;
    }
    ColorEngine(const ColorEngine&) = delete;
    ColorEngine& operator=(const ColorEngine&) = delete;
};

// Profile files are written by mkprofile's writer; the fixtures fill the tag
// headers with 0xEE, since the reader takes nothing from them but the ink
// limit.
using tools::ProfileBytes;
using tools::ProfileTag;
inline std::vector<std::uint8_t> TagData(const std::vector<std::uint16_t>& values,
                                         std::uint16_t wInkLimit = 0) {
    return tools::TagData(values, wInkLimit, 0xEE);
}

// A colour table whose every value is a distinct function of node and ink.
std::vector<std::uint16_t> PatternLut(std::uint32_t seed);

}  // namespace qn::test
