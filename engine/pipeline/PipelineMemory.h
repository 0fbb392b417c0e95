// The band pipeline's job-long memory, kept with the engine memory (the
// engine context points at it, EngineContext::pPipeline) and released with
// it, at the end of the job or on termination: the kernel context memory of
// the job's own thread, the colour set-up's curve memos, and with more than
// one thread the workers and what a band needs to share its work with them.
#pragma once

#include <memory>

#include "engine/color/ColorSetup.h"
#include "engine/halftone/KernelContext.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/pipeline/ParallelBand.h"

namespace qn {

struct PipelineMemory {
    KernelScratch scratch;  // the job's own thread's, for every kernel call it makes
    CurveMemos curveMemos;

    // The job's workers, started when a band first asks for them; null when
    // the job runs on one thread or no worker could be started. A sheet made
    // beside the job's (with workers of its own: none) has the workers it is
    // lent, for as long as it is lent them.
    BandWorkers* Workers();
    void LendWorkers(BandWorkers* workers) { lent_ = workers; }
    // What a band shares with the workers; null when it cannot be had.
    ParallelBand* Parallel();

    // The workers stop before the memory they work on goes.
    ~PipelineMemory();

    explicit PipelineMemory(bool bOwnWorkers) : bWorkersTried_(!bOwnWorkers) {}

  private:
    std::unique_ptr<BandWorkers> workers_;
    bool bWorkersTried_ = false;
    BandWorkers* lent_ = nullptr;
    std::unique_ptr<ParallelBand> parallel_;
};

// Makes the pipeline memory of a job (bOwnWorkers: it starts workers of its
// own when a band asks for them); null when it cannot be had.
std::unique_ptr<PipelineMemory> MakePipelineMemory(bool bOwnWorkers = true);

}  // namespace qn
