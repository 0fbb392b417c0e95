// Source lines of a band of error diffusion prepared ahead of the kernel.
#include "engine/pipeline/LinePreparer.h"

#include <algorithm>
#include <new>

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn {

namespace {

constexpr int kWakeLines = 16;    // lines the kernel moves on before a worker is told
constexpr int kLinesPerWake = 4;  // of those, lines for each worker woken

}  // namespace

bool LinePreparer::Reserve(int threads) {
    while (converters_.size() < static_cast<std::size_t>(threads)) {
        converters_.emplace_back(new (std::nothrow) InkConverter<DiffusionInk>);
        if (!converters_.back()) {
            converters_.pop_back();
            return false;
        }
    }
    return true;
}

bool LinePreparer::Start(const EngineContext* ctx, const BandInfo* band, LineKernel kernel, int x0,
                         int count, BandWorkers* workers, int helper) {
    FastKernelShape shape{};
    preparing_ = false;
    if (!FastKernelShapeOf(kernel, &shape) || count <= 0 || band->nLines > kBandLines) return true;
    if (!Reserve(helper + 1)) return false;
    const HalftoneState& st = *ctx->pHalftoneState;
    workers_ = workers;
    helper_ = helper;
    ctx_ = ctx;
    band_ = band;
    x0_ = x0;
    count_ = count;
    lines_ = band->nLines;
    passes_ = shape.nPasses;
    wide_ = shape.bWide;
    const int lanes = st.nInkMode == kInkModeBlackOnly ? 1 : 4;
    draws_ = count * static_cast<int>(ctx->nHorizontalRepeat) * lanes;
    if (st.pNoise == kNoiseTable.data()) {
        noise_ = &DiffusionNoise::Standard();
    } else {
        ownNoise_.reset(new (std::nothrow) DiffusionNoise(st.pNoise));
        if (!ownNoise_) return false;
        noise_ = ownNoise_.get();
    }
    for (PreparedLine& line : ring_)
        if (!line.Reserve(count, draws_, passes_)) return false;
    // Where the noise cursors stand at every pass of the band: each source
    // line first moves the primary index by its line's noise entry, then
    // every pass draws draws_ times.
    NoiseCursors at{st.nNoiseIndex, st.nNoiseIndex2};
    for (int line = 0; line < lines_; ++line) {
        at.index += st.pNoise[line & kNoiseMask];
        for (int pass = 0; pass < passes_; ++pass) {
            starts_[static_cast<std::size_t>(line)][static_cast<std::size_t>(pass)] = at;
            at = AdvanceCursors(*noise_, at, draws_);
        }
    }
    for (std::atomic<int>& r : ready_) r.store(-1, std::memory_order_relaxed);
    next_.store(0, std::memory_order_relaxed);
    consumed_.store(0, std::memory_order_relaxed);
    // The colour tables may have changed since the last band.
    for (auto& c : converters_) c->Forget();
    preparing_ = true;
    return true;
}

bool LinePreparer::PrepareNext(int worker, int ahead) {
    int line = next_.load(std::memory_order_relaxed);
    for (;;) {
        const int limit = std::min(lines_, consumed_.load(std::memory_order_acquire) + ahead);
        if (line >= limit) return false;
        if (next_.compare_exchange_weak(line, line + 1, std::memory_order_acq_rel)) break;
    }
    const std::size_t k = static_cast<std::size_t>(line % kPreparedLines);
    PreparedLine& prepared = ring_[k];
    const std::uint8_t* pixels =
        band_->pDataCur + static_cast<std::ptrdiff_t>(line) * band_->nLineBytes;
    prepared.FindRuns(ctx_, pixels, x0_, count_, *converters_[static_cast<std::size_t>(worker)]);
    for (int pass = 0; pass < passes_; ++pass)
        prepared.DrawPass(pass, *noise_, wide_,
                          starts_[static_cast<std::size_t>(line)][static_cast<std::size_t>(pass)],
                          draws_);
    ready_[k].store(line, std::memory_order_release);
    ready_[k].notify_all();
    return true;
}

const PreparedLine* LinePreparer::Find(int source, int startX, int countX) {
    if (!preparing_ || source < 0 || source >= lines_ || startX != x0_ || countX != count_)
        return nullptr;
    if (source > consumed_.load(std::memory_order_relaxed)) {
        consumed_.store(source, std::memory_order_release);
        // The window of lines to prepare has moved on; the workers are told
        // once it has room for a few lines, not for each, so that they
        // prepare lines in batches instead of waking for every one.
        if (source % kWakeLines == 0) workers_->Notify(kWakeLines / kLinesPerWake);
    }
    const std::size_t k = static_cast<std::size_t>(source % kPreparedLines);
    int held = ready_[k].load(std::memory_order_acquire);
    while (held != source) {
        // Not ready: prepare it here when no worker has taken it yet.
        if (next_.load(std::memory_order_relaxed) <= source && PrepareNext(helper_, 1)) {
            held = ready_[k].load(std::memory_order_acquire);
            continue;
        }
        ready_[k].wait(held, std::memory_order_acquire);
        held = ready_[k].load(std::memory_order_acquire);
    }
    return &ring_[k];
}

}  // namespace qn
