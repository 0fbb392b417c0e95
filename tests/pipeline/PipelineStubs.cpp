// Recording stand-ins for the halftone selection, the "I" command, colour
// preparation, line kernel, raster output and line-store count.
#include "tests/pipeline/PipelineStubs.h"

#include <algorithm>
#include <cstddef>

#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/output/JobCommands.h"
#include "engine/output/LineOutput.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/pipeline/ParallelBand.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn::test {

Recorder recorder;

void ResetRecorder() {
    recorder = Recorder{};
}

namespace {

// The halftone output area.
constexpr auto kBandLineBytes = static_cast<std::size_t>(kBandLineSize);

std::uint8_t RecordingKernel(EngineContext* ctx, int nFirstLine, const BandInfo*, int nLineCount,
                             int nStartX, int nCountX, KernelContext* kc) {
    const bool bClear = std::all_of(kc->pOutput, kc->pOutput + kBandLineBytes,
                                    [](std::uint8_t v) { return v == 0; });
    recorder.kernelCalls.push_back({nFirstLine, nLineCount, nStartX, nCountX, bClear,
                                    recorder.selectCalls, recorder.prepareCalls,
                                    kc->pOutput == ctx->pBandLine});
    kc->pOutput[0] = 0x80;  // what the kernel leaves behind, marked whatever it reports
    return recorder.kernelResult;
}

// Stand-ins for the two method rows, with what the pipeline reads of them.
const HalftoneMethod kDitherRow{1, nullptr, true, true, false, true, false, nullptr};
const HalftoneMethod kDiffusionRow{2, nullptr, false, false, true, false, true, nullptr};

}  // namespace
}  // namespace qn::test

namespace qn {

void SelectHalftoneMode(EngineContext* ctx, const BandInfo*) {
    ++test::recorder.selectCalls;
    ctx->nHalftoneMethod = test::recorder.selectSetsMethod;
    ctx->pHalftoneMethod = ctx->nHalftoneMethod == 1 ? &test::kDitherRow : &test::kDiffusionRow;
    ctx->wPrintMode =
        static_cast<std::uint16_t>(ctx->wPrintMode | test::recorder.selectAddsModeBits);
    ctx->pfnLineKernel = test::RecordingKernel;
}

int SendBitDepthCommand(EngineContext* ctx) {
    test::recorder.bitDepthCalls.push_back(
        {ctx->wPrintMode, test::recorder.selectCalls, test::recorder.prepareCalls});
    return 1;
}

void PrepareColor(EngineContext*) {
    ++test::recorder.prepareCalls;
}

void OutputBandRows(EngineContext* ctx, int nLines, const BandInfo*, int nInk) {
    test::recorder.outputCalls.push_back({nLines, nInk, ctx->wOutputPhase, ctx->wBandIndex,
                                          ctx->nPaperPos, ctx->wBlockRows, ctx->nBlockStep,
                                          ctx->wInkOnPage});
}

void ResetLineStore(LineStore* store) {
    test::recorder.resetStores.push_back(store);
}

std::int16_t LineStoreCount(const EngineContext*) {
    return static_cast<std::int16_t>(test::recorder.lineStoreCount);
}

// The band's chunks on one thread: the pipeline's own loop is what is tested
// here (the workers are tested end to end, byte for byte).
bool RunParallelChunks(EngineContext*, BandInfo*, LineKernel, int, int, int, KernelContext*) {
    return false;
}

void ResetHalftoneMethod(EngineContext* ctx) {
    ctx->nHalftoneMethod = 0;
    ctx->pHalftoneMethod = nullptr;
}

}  // namespace qn
