// Engine memory for the colour tests: a context with its own adjustment
// tables, curve area, profile buffer and halftone state, and a writer of
// profile files for fixtures.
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

// One tag of a profile file: number, data (header and values written
// little-endian), and the size its directory entry claims.
struct ProfileTag {
    std::uint32_t nTag;
    std::vector<std::uint8_t> data;
    std::uint32_t nClaimedSize;
};

// Tag data: a 32-byte header (with the ink limit at 12..13 for a curve set)
// followed by the values.
std::vector<std::uint8_t> TagData(const std::vector<std::uint16_t>& values,
                                  std::uint16_t wInkLimit = 0);

// Bytes of a profile file: version bytes at 8..9, directory at 128, tag data
// in order from 132 + 12 x count.
std::vector<std::uint8_t> ProfileBytes(const std::vector<ProfileTag>& tags, std::uint8_t v0 = 0x02,
                                       std::uint8_t v1 = 0x00);

// A colour table whose every value is a distinct function of node and ink.
std::vector<std::uint16_t> PatternLut(std::uint32_t seed);

}  // namespace qn::test
