// The engine's job-long memory: the engine block and the profile buffer.
#include "engine/pipeline/EngineMemory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "engine/color/ColorLayout.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/pipeline/PipelineMemory.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/MemorySlot.h"
#include "engine/setup/MulDiv.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

// The engine memory's process-wide slots: the termination path releases them
// from wherever the job stands. The pipeline memory is part of the engine
// memory (its threads work on the engine block) and lives and goes with it.
MemorySlot g_engineBlock;
MemorySlot g_profileBuffer;
std::unique_ptr<PipelineMemory> g_pipelineMemory;

constexpr std::size_t kHalftoneArea = kHalftoneStateArea;
static_assert(kHalftoneArea >= sizeof(HalftoneState) && kHalftoneArea % alignof(std::int16_t) == 0);
static_assert(kLineStoreUnit % alignof(std::max_align_t) == 0);
static_assert(kAdjustTablesSize % alignof(std::max_align_t) == 0);

struct BlockLayout {
    std::size_t nStoreUnit;
    int nStores;
    std::size_t nErrorLine;  // bytes of one error line
    std::size_t nTotal;
};

BlockLayout LayoutFor(const EngineContext* ctx) {
    BlockLayout layout{};
    layout.nStoreUnit = static_cast<std::size_t>(
        HasDoubledOutputLines(ctx->wPrintMode) ? kWideLineStoreUnit : kLineStoreUnit);
    layout.nStores = LineStoreCount(ctx);
    const int edge = ctx->bIsRotated == 1 ? ctx->nPrintBottom : ctx->nPrintRight;
    const int width = std::max(0, MulDiv(edge, ctx->wDpi, 600) * HorizontalRepeat(ctx->wPrintMode));
    layout.nErrorLine = 4 * static_cast<std::size_t>(width) + 96;
    layout.nTotal = layout.nStoreUnit * static_cast<std::size_t>(layout.nStores) +
                    kAdjustTablesSize + kHalftoneArea + 4 * layout.nErrorLine + kCurveAreaSize;
    return layout;
}

}  // namespace

std::size_t EngineBlockSize(const EngineContext* ctx) {
    return LayoutFor(ctx).nTotal;
}

int AllocateEngineMemory(PageState* ps) {
    EngineContext* ctx = ps->pContext;
    const BlockLayout layout = LayoutFor(ctx);
    std::uint8_t* block = g_engineBlock.Allocate(layout.nTotal);
    std::uint8_t* profile =
        block != nullptr ? g_profileBuffer.Allocate(kProfileBufferBytes) : nullptr;
    if (profile != nullptr) g_pipelineMemory = MakePipelineMemory();
    if (!g_pipelineMemory) {
        FreeEngineMemory();
        std::fputs("ERROR: Insufficient memory!\n", stderr);
        return 1;
    }

    std::uint8_t* p = block;
    for (int i = 0; i < layout.nStores; ++i) {
        ctx->aLineStore[static_cast<std::size_t>(i)].pStart = p;
        ctx->aLineStore[static_cast<std::size_t>(i)].pWrite = p;
        p += layout.nStoreUnit;
    }
    ctx->pAdjustTables = p;
    p += kAdjustTablesSize;
    ctx->pHalftoneState = new (p) HalftoneState{};
    p += kHalftoneArea;
    std::int16_t** errorLines[] = {&ctx->pErrorLineC, &ctx->pErrorLineM, &ctx->pErrorLineY,
                                   &ctx->pErrorLineK};
    for (std::int16_t** line : errorLines) {
        std::fill_n(p, layout.nErrorLine, std::uint8_t{0});
        *line = reinterpret_cast<std::int16_t*>(p);
        p += layout.nErrorLine;
    }
    ctx->pCurveArea = reinterpret_cast<std::uint16_t*>(p);
    ctx->pProfileBuffer = profile;
    ctx->pPipeline = g_pipelineMemory.get();
    ctx->pCurveMemos = &g_pipelineMemory->curveMemos;
    return 0;
}

void FreeEngineMemory() {
    g_pipelineMemory.reset();  // the workers stop before the memory they read goes
    g_profileBuffer.Release();
    g_engineBlock.Release();
}

std::uint8_t* EngineBlock() {
    return g_engineBlock.Get();
}
std::uint8_t* ProfileBuffer() {
    return g_profileBuffer.Get();
}

}  // namespace qn
