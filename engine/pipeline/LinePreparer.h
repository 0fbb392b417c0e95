// The workers' first job in a band of error diffusion: preparing the source
// lines the kernel reaches next. A prepared line holds the line's runs of one
// colour with their ink amounts and the moving thresholds of each of its
// passes, drawn from noise cursors computed for the whole band in advance;
// none of it depends on the error of earlier pixels, so lines can be
// prepared on any thread, a window of lines ahead of the kernel. The kernel
// asks for each line through LinePreparations::Find and waits for one that
// is being prepared, or prepares it itself when nobody has taken it yet.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/color/InkConverter.h"
#include "engine/halftone/DiffusionLines.h"
#include "engine/halftone/DiffusionNoise.h"
#include "engine/setup/HalftoneState.h"
#include "engine/setup/PageState.h"

namespace qn {

struct EngineContext;
struct BandInfo;
class BandWorkers;

class LinePreparer final : public LinePreparations {
  public:
    // Lines prepared ahead of the kernel at most.
    static constexpr int kPreparedLines = 32;

    // Starts preparing the band's lines for `kernel` over columns x0 ..
    // x0 + count. Nothing to prepare (a kernel without a fast pass, no
    // columns) leaves it idle and returns true; false when memory cannot be
    // had. `helper` is the index of the pipeline's own thread, after the
    // workers'.
    bool Start(const EngineContext* ctx, const BandInfo* band, LineKernel kernel, int x0, int count,
               BandWorkers* workers, int helper);
    // The band is done: Find answers null from here on.
    void Stop() { preparing_ = false; }
    bool Preparing() const { return preparing_; }

    // Prepares the next line that lies within `ahead` lines of the kernel's,
    // on thread `worker`; false when there is none.
    bool PrepareNext(int worker, int ahead);

    const PreparedLine* Find(int source, int startX, int countX) override;

  private:
    bool Reserve(int threads);

    BandWorkers* workers_ = nullptr;
    int helper_ = 0;
    bool preparing_ = false;
    const EngineContext* ctx_ = nullptr;
    const BandInfo* band_ = nullptr;
    int x0_ = 0;
    int count_ = 0;
    int lines_ = 0;
    int passes_ = 1;
    bool wide_ = false;
    int draws_ = 0;
    const DiffusionNoise* noise_ = nullptr;
    std::unique_ptr<DiffusionNoise> ownNoise_;  // a noise table other than the standard one
    // Where the noise cursors stand at every pass of every line of the band.
    std::array<std::array<NoiseCursors, 2>, kBandLines> starts_{};
    std::array<PreparedLine, kPreparedLines> ring_;
    std::array<std::atomic<int>, kPreparedLines> ready_{};  // the line each slot holds, or -1
    std::atomic<int> next_{0};                              // the next line to prepare
    std::atomic<int> consumed_{0};                          // the line the kernel works on
    std::vector<std::unique_ptr<InkConverter<DiffusionInk>>> converters_;  // one per thread
};

}  // namespace qn
