// The band pipeline's job-long memory and the start of its workers.
#include "engine/pipeline/PipelineMemory.h"

#include <new>

namespace qn {

BandWorkers* PipelineMemory::Workers() {
    if (lent_ != nullptr) return lent_;
    if (workers_ || bWorkersTried_) return workers_.get();
    bWorkersTried_ = true;
    workers_ = BandWorkers::Start(PipelineThreads() - 1);
    return workers_.get();
}

ParallelBand* PipelineMemory::Parallel() {
    if (!parallel_) parallel_.reset(new (std::nothrow) ParallelBand);
    return parallel_.get();
}

PipelineMemory::~PipelineMemory() {
    workers_.reset();  // joins them
    parallel_.reset();
}

std::unique_ptr<PipelineMemory> MakePipelineMemory(bool bOwnWorkers) {
    return std::unique_ptr<PipelineMemory>(new (std::nothrow) PipelineMemory(bOwnWorkers));
}

}  // namespace qn
