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

// The area size is worked out in the header; the assertion below checks that the record fits in it
// and that it is even, because the 16-bit error lines start right behind it.
constexpr std::size_t kHalftoneArea = kHalftoneStateArea;
static_assert(kHalftoneArea >= sizeof(HalftoneState) && kHalftoneArea % alignof(std::int16_t) == 0);
// The halftone state is built behind the line stores and the adjustment tables, so sizes that are
// multiples of the strictest alignment keep its address aligned.
static_assert(kLineStoreUnit % alignof(std::max_align_t) == 0);
static_assert(kAdjustTablesSize % alignof(std::max_align_t) == 0);

struct BlockLayout {
    std::size_t nStoreUnit;
    int nStores;
    std::size_t nErrorLine;  // bytes of one error line
    std::size_t nTotal;
};

// The single source of the block's sizes: EngineBlockSize reports its total and
// AllocateEngineMemory walks the same fields, so a new area must be added both to the sum and to
// the walk.
BlockLayout LayoutFor(const EngineContext* ctx) {
    BlockLayout layout{};
    layout.nStoreUnit = static_cast<std::size_t>(
        HasDoubledOutputLines(ctx->wPrintMode) ? kWideLineStoreUnit : kLineStoreUnit);
    layout.nStores = LineStoreCount(ctx);
    const int edge = ctx->bIsRotated == 1 ? ctx->nPrintBottom : ctx->nPrintRight;
    // The clamp matters because a negative width would turn into a huge size_t below; at zero an
    // error line is still 96 bytes. An edge of 4800 at 600 dpi with a repeat of 1 gives 4 * 4800 +
    // 96 = 19296 bytes.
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

namespace {

// Points the context's memory fields into the block (laid out as `layout`),
// the profile buffer and the pipeline memory.
void LayOutEngineMemory(EngineContext* ctx, const BlockLayout& layout, std::uint8_t* block,
                        std::uint8_t* profile, PipelineMemory* pipeline) {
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
    ctx->pPipeline = pipeline;
    ctx->pCurveMemos = &pipeline->curveMemos;
}

}  // namespace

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
    LayOutEngineMemory(ctx, layout, block, profile, g_pipelineMemory.get());
    return 0;
}

bool OwnEngineMemory::Allocate(EngineContext* ctx) {
    const BlockLayout layout = LayoutFor(ctx);
    // Kept from one context to the next (sheets of one job take the same).
    if (!block_ || blockSize_ < layout.nTotal) {
        block_.reset(new (std::nothrow) std::uint8_t[layout.nTotal]);
        blockSize_ = block_ ? layout.nTotal : 0;
    }
    if (!profile_) profile_.reset(new (std::nothrow) std::uint8_t[kProfileBufferBytes]);
    if (!pipeline_) pipeline_ = MakePipelineMemory(false);  // helpers only when it is lent them
    if (!block_ || !profile_ || !pipeline_) return false;
    LayOutEngineMemory(ctx, layout, block_.get(), profile_.get(), pipeline_.get());
    return true;
}

OwnEngineMemory::OwnEngineMemory() = default;
OwnEngineMemory::~OwnEngineMemory() = default;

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
