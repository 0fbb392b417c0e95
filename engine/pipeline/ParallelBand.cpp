// A band's chunks halftoned by the pipeline's thread while the workers
// prepare lines ahead and encode and copy the chunks behind.
#include "engine/pipeline/ParallelBand.h"

#include <algorithm>
#include <cstdint>

#include "engine/halftone/KernelContext.h"
#include "engine/output/LineOutput.h"
#include "engine/pipeline/PipelineMemory.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn {

bool ParallelBand::RunOne(int worker) {
    // Lines close to the kernel first, then the rows waiting to be written,
    // then lines further ahead.
    if (preparer_.Preparing() && preparer_.PrepareNext(worker, LinePreparer::kPreparedLines / 2))
        return true;
    if (chunks_.RunPiece(worker)) return true;
    return preparer_.Preparing() && preparer_.PrepareNext(worker, LinePreparer::kPreparedLines);
}

void ParallelBand::EmitOldest(EngineContext* ctx, const BandInfo* band) {
    const int slot = queue_[static_cast<std::size_t>(queueHead_)];
    ChunkSlot& s = chunks_.Slot(slot);
    chunks_.WaitEncoded(s);
    const int ink = s.nKernelResult;
    chunks_.SetEmitting(slot);
    OutputChunkRows(ctx, s.nLines, band, ink, s.area.get(), &s.rows, &chunks_);
    chunks_.PostCopies(slot);
    chunks_.SetEmitting(-1);
    ctx->wOutputPhase = kPhaseChunks;
    ctx->wInkOnPage = static_cast<std::uint16_t>(ctx->wInkOnPage | ink);
    queueHead_ = (queueHead_ + 1) % kChunkSlots;
    --queued_;
}

void ParallelBand::EmitReady(EngineContext* ctx, const BandInfo* band) {
    while (queued_ > 0 && chunks_.Slot(queue_[static_cast<std::size_t>(queueHead_)])
                                  .encoding.load(std::memory_order_acquire) == 0)
        EmitOldest(ctx, band);
}

// One chunk into its slot: the kernel writes the slot's area (each call
// writes every byte of its columns in each of its lines, and the bytes
// outside them stay zero for the whole band, so which earlier chunk an area
// held never shows in the rows routed), then the slot is queued for writing,
// its rows encoded by the workers when the kernel set a dot.
void ParallelBand::HalftoneChunk(EngineContext* ctx, BandInfo* band, LineKernel kernel, int first,
                                 int n, int slotIndex, KernelContext* kc) {
    ChunkSlot& s = chunks_.Slot(slotIndex);
    KernelContext call = *kc;
    call.pOutput = s.area.get();
    call.pPrepared = preparer_.Preparing() ? &preparer_ : nullptr;
    s.nKernelResult = kernel(ctx, first, band, n, x0_, x1_ - x0_, &call);
    s.nLines = n;
    queue_[static_cast<std::size_t>((queueHead_ + queued_) % kChunkSlots)] = slotIndex;
    ++queued_;
    if (s.nKernelResult != 0)
        chunks_.PostEncoding(slotIndex, ChunkOutputLines(ctx, band, n));
    else
        s.encoding.store(0, std::memory_order_release);
}

bool ParallelBand::Run(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines, BandWorkers* workers, KernelContext* kc) {
    const int helper = workers->Count();  // the pipeline thread's index, after the workers'
    if (!chunks_.Reserve(workers->Count(), ChunkRowGeometry(ctx, band),
                         ChunkOutputLines(ctx, band, chunkLines), workers, helper) ||
        !preparer_.Start(ctx, band, kernel, x0, x1 - x0, workers, helper)) {
        preparer_.Stop();
        return false;
    }
    x0_ = x0;
    x1_ = x1;
    chunks_.StartBand(ctx);
    queueHead_ = queued_ = 0;
    workers->Run(this);

    // The chunks as the sequential loop makes them, the slots taking turns.
    const int bandLines = band->nLines;
    int chunk = chunkLines;
    int count = 0;
    for (int first = 0; first < bandLines; ++count) {
        const int n = std::min(bandLines - first, chunk);
        const int slotIndex = count % kChunkSlots;
        if (queued_ == kChunkSlots) EmitOldest(ctx, band);  // that is this slot's chunk
        chunks_.WaitCopied(chunks_.Slot(slotIndex));        // its records are rewritten now
        HalftoneChunk(ctx, band, kernel, first, n, slotIndex, kc);
        EmitReady(ctx, band);
        first += n;
        chunk = n;
    }
    while (queued_ > 0) EmitOldest(ctx, band);
    // The stores carry over to the next band, the slots do not.
    for (int slot = 0; slot < kChunkSlots; ++slot) chunks_.WaitCopied(chunks_.Slot(slot));

    workers->Stop();
    preparer_.Stop();
    return true;
}

bool RunParallelChunks(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines, KernelContext* kc) {
    PipelineMemory* memory = ctx->pPipeline;
    if (memory == nullptr) return false;
    BandWorkers* workers = memory->Workers();
    ParallelBand* parallel = memory->Parallel();
    if (workers == nullptr || parallel == nullptr ||
        !parallel->Run(ctx, band, kernel, x0, x1, chunkLines, workers, kc))
        return false;
    workers->BandDone(parallel->ShortOfWorkers());
    return true;
}

}  // namespace qn
