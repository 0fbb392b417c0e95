// The rows of the two halftoning methods.
#include "engine/halftone/HalftoneMethods.h"

#include "engine/color/ColorConvert.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

const HalftoneMethod kDitherMethod = {
    .nCode = kMethodDither,
    .pfnInkStage = ApplyInkCurvesStacked,
    .bStacksNeutrals = true,
    .bDitherColourTables = true,
    .bMultiLevelDots = false,
    .bClearsAfterInkedChunk = true,
    .bDiffuses = false,
    .pfnLoadModeRow = LoadDitherRow,
};

const HalftoneMethod kDiffusionMethod = {
    .nCode = kMethodDiffusion,
    .pfnInkStage = ApplyInkCurves,
    .bStacksNeutrals = false,
    .bDitherColourTables = false,
    .bMultiLevelDots = true,
    .bClearsAfterInkedChunk = false,
    .bDiffuses = true,
    .pfnLoadModeRow = LoadDiffusionRow,
};

const HalftoneMethod& HalftoneMethodOf(std::uint8_t nCode) {
    return nCode == kMethodDither ? kDitherMethod : kDiffusionMethod;
}

void UseHalftoneMethod(EngineContext* ctx, std::uint8_t nCode) {
    ctx->nHalftoneMethod = nCode;
    ctx->pHalftoneMethod = &HalftoneMethodOf(nCode);
}

}  // namespace qn
