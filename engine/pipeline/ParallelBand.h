// A band's chunks halftoned and written with the workers of BandWorkers.h.
// The pipeline's thread runs the line kernel chunk after chunk, as the
// sequential loop of ProcessBand does, and routes and writes each chunk in
// order. The workers meanwhile do what has no order:
//   - for error diffusion, they prepare the source lines the kernel reaches
//     next (LinePreparer.h): runs of one colour with their ink amounts, and
//     the moving thresholds from noise cursors computed for the whole band;
//   - they encode the rows of the chunks the kernel has finished
//     (ChunkSlots.h), and while a chunk is routed they copy its encoded
//     records into the line stores.
// The printer receives the same bytes in the same order as from the
// sequential loop: every value is computed by the same functions from the
// same inputs, and everything with an order stays on one thread.
#pragma once

#include "engine/halftone/FastPass.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/pipeline/ChunkSlots.h"
#include "engine/pipeline/LinePreparer.h"
#include "engine/setup/HalftoneState.h"

namespace qn {

struct EngineContext;
struct BandInfo;
struct PipelineMemory;

class ParallelBand final : public BandJob {
  public:
    // Halftones and outputs the band's chunks of `chunkLines` source lines
    // (columns x0 .. x1) as the sequential loop of ProcessBand does, with
    // `workers` and the pipeline thread's kernel context `kc`. False, with
    // nothing done, when the band cannot be worked on so (memory that cannot
    // be had): the caller then runs its own loop.
    bool Run(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1, int chunkLines,
             BandWorkers* workers, KernelContext* kc);

    bool RunOne(int worker) override;

    // The last band's pipeline thread did much of the workers' share.
    bool ShortOfWorkers() const { return chunks_.OwnShareLarge(); }

  private:
    void HalftoneChunk(EngineContext* ctx, BandInfo* band, LineKernel kernel, int first, int n,
                       int slot, KernelContext* kc);
    void EmitOldest(EngineContext* ctx, const BandInfo* band);
    void EmitReady(EngineContext* ctx, const BandInfo* band);

    int x0_ = 0;
    int x1_ = 0;
    LinePreparer preparer_;
    ChunkSlots chunks_;
    std::array<int, kChunkSlots> queue_{};  // slots in the order their chunks are written
    int queueHead_ = 0;
    int queued_ = 0;
};

// Runs the band through the workers of the job's pipeline memory when it
// has them (more than one thread); false when it does not, or the band
// cannot be worked on so: the caller then runs its own loop.
bool RunParallelChunks(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines, KernelContext* kc);

}  // namespace qn
