// A colour profile file as the engine reads it: any bytes are refused or give
// a colour table and a curve set that the colour stages can use. Bytes 0 and
// 1 of the file (which the reader never looks at) choose the settings whose
// tags are looked up.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/color/ColorConvert.h"
#include "engine/color/ColorLayout.h"
#include "engine/color/ColorProfile.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::array<std::uint16_t, 8> kModes = {0x100, 0x200, 0x300,  0x500,
                                                 0x600, 0x700, 0x1300, 0x5300};
constexpr std::array<std::int16_t, 8> kMedia = {0, 1, 3, 4, 8, 9, 10, 11};

// Engine memory of the colour stages, as job setup lays it out.
struct ColorMemory {
    std::vector<std::uint8_t> adjust = std::vector<std::uint8_t>(1792, 0);
    std::vector<std::uint16_t> curveArea = std::vector<std::uint16_t>(18432 / 2, 0);
    std::vector<std::uint16_t> profile = std::vector<std::uint16_t>(qn::kProfileBufferBytes / 2, 0);
    qn::HalftoneState state{};
    qn::EngineContext ctx{};

    void Reset(std::uint8_t choice, std::uint8_t flags) {
        ctx = qn::EngineContext{};
        ctx.pAdjustTables = adjust.data();
        ctx.pCurveArea = curveArea.data();
        ctx.pProfileBuffer = reinterpret_cast<std::uint8_t*>(profile.data());
        ctx.pHalftoneState = &state;
        ctx.wPrintMode = kModes[choice % kModes.size()];
        ctx.nMediaType = kMedia[(choice / kModes.size()) % kMedia.size()];
        ctx.nColorMode =
            (ctx.wPrintMode & qn::kModeMono) ? qn::kColorModeMono : qn::kColorModeColor;
        qn::UseHalftoneMethod(&ctx, (flags & 1) ? qn::kMethodDither : qn::kMethodDiffusion);
        ctx.nDocumentType = static_cast<std::uint8_t>(1 + (flags >> 1) % 3);
        ctx.bColorMatch = (flags & 8) ? 0 : 1;
        ctx.bSlowDrying = (flags >> 4) & 1;
        ctx.nBrightness = static_cast<std::int16_t>(static_cast<std::int8_t>(flags) / 2);
        ctx.pCurveSet = profile.data();
        ctx.pProfileLut = profile.data() + qn::kProfileLutStart;
        ctx.pInkCurves = curveArea.data() + qn::kAreaInkStart;
        ctx.pKOffsets = reinterpret_cast<std::int16_t*>(curveArea.data() + qn::kAreaOffsetStart);
        ctx.pGrayCurve = curveArea.data() + qn::kAreaGrayStart;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile file("profile");
    static ColorMemory memory;
    file.Set(data, size);
    memory.Reset(size > 0 ? data[0] : 0, size > 1 ? data[1] : 0);
    qn::EngineContext& ctx = memory.ctx;
    qn::SelectProfileTags(&ctx, qn::RenderingForDocument(&ctx));
    if (qn::ReadProfileTables(&ctx, file.Path()) != 1) return 0;

    // The tables as the band set-up takes them, then pixels through both ink stages.
    ctx.pColorLut = ctx.pProfileLut;
    qn::ExpandCurves(&ctx);
    qn::BuildAdjustTables(&ctx);
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(i * 37),
                                     static_cast<std::uint8_t>(i * 91 + 5),
                                     static_cast<std::uint8_t>(255 - i * 13)};
        std::uint16_t device[4] = {};
        std::uint16_t inks[4] = {};
        qn::ConvertPixel(rgb, device, &ctx);
        for (const std::uint16_t v : device) QN_FUZZ_CHECK(v <= qn::kInkFull);
        qn::ApplyInkCurves(device, inks, &ctx);
        qn::ApplyInkCurvesStacked(device, inks, &ctx);
    }
    return 0;
}
