// A band's chunks halftoned and written with the workers of BandWorkers.h.
// The pipeline's thread runs the line kernels chunk after chunk, as the
// sequential loop does; the workers meanwhile prepare the source lines the
// kernel reaches next (runs of one colour with their ink amounts, the moving
// thresholds from cursor positions computed for the whole band in advance)
// and encode the rows of the chunks it has finished, and the pipeline's
// thread routes and writes each chunk, in order, once its rows are encoded.
// The printer receives the same bytes in the same order as from the
// sequential loop: every value is computed by the same functions from the
// same inputs, and everything with an order stays on one thread.
#pragma once

#include "engine/setup/HalftoneState.h"

namespace qn {

struct EngineContext;
struct BandInfo;

// Halftones and outputs the band's chunks of `chunkLines` source lines
// (columns x0 .. x1) as the sequential loop of ProcessBand does, with the
// workers. False, with nothing done, when the band cannot be worked on so
// (one thread, memory that cannot be had): the caller then runs its own loop.
bool RunParallelChunks(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines);

// Releases the workers and their memory (end of the job, termination).
void ReleaseParallelBands();

}  // namespace qn
