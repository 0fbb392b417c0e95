// The primary noise cursor's way through a band, without halftoning it.
#include "engine/halftone/NoisePlan.h"

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/EngineContext.h"

namespace qn {

NoiseUse BandNoiseUse(const EngineContext& job) {
    // The band's method and mode row as the selection makes them for a page
    // still blank, on a copy (nothing is seeded, nothing written).
    EngineContext ctx = job;
    HalftoneState state{};
    ctx.pHalftoneState = &state;
    ctx.nHalftoneMethod = 0;
    ctx.wInkOnPage = 0;
    DecideHalftoneMethod(&ctx);
    if (!ctx.pHalftoneMethod->bDiffuses) return {false, 0, 0};
    LoadModeRow(&ctx);
    return DiffusionNoiseUse(ctx);
}

NoiseUse DiffusionNoiseUse(const EngineContext& ctx) {
    // The doubled kernel makes two passes over each source line, whichever
    // quantizers it is built for.
    FastKernelShape shape{1, false};
    if (!FastKernelShapeOf(ctx.pfnLineKernel, &shape) && ctx.pfnLineKernel == &DiffuseLinesDoubled)
        shape.nPasses = 2;
    const int inks = ctx.pHalftoneState->nInkMode == kInkModeBlackOnly ? 1 : 4;
    return {true, static_cast<int>(ctx.nHorizontalRepeat) * inks, shape.nPasses};
}

int AdvanceNoiseIndex(int nIndex, const NoiseUse& use, int nLines, int nColumns) {
    if (!use.bDraws) return nIndex;
    // Each source line moves the cursor by its line's noise entry; each pass
    // then draws `draws` times, and a draw wraps the cursor before it moves
    // on, as the quantizers do.
    const int draws = nColumns > 0 ? nColumns * use.nDrawsPerInput : 0;
    for (int line = 0; line < nLines; ++line) {
        nIndex += kNoiseTable[static_cast<std::size_t>(line & kNoiseMask)];
        if (draws == 0) continue;
        for (int pass = 0; pass < use.nPasses; ++pass)
            nIndex = ((nIndex + draws - 1) & kNoiseMask) + 1;
    }
    return nIndex;
}

}  // namespace qn
