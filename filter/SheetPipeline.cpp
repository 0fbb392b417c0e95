// Sheets halftoned side by side on worker threads, each in an engine context
// of its own, their output kept for the job's thread, which writes it in page
// order.
#include "filter/SheetPipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/halftone/HalftoneMode.h"
#include "engine/output/SpillFile.h"
#include "engine/pipeline/BandPipeline.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/pipeline/PipelineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/JobInfo.h"
#include "filter/FileRegion.h"
#include "filter/MemoryBounds.h"
#include "filter/PageReader.h"
#include "filter/Termination.h"

namespace qn {

namespace {

// How often the job's thread, waiting for a band, lets a termination in.
constexpr auto kTerminationPoll = std::chrono::milliseconds(20);
// Band workers a sheet made alone borrows at most (it starts with one and
// takes more as its bands find they need them): the diffusion's thread sets
// the pace, and three keep it fed at the highest resolution.
constexpr int kBandHelpers = 3;
// Sheets ahead of the one being written that may be made, per thread: a
// worker whose sheet is done starts the next even while the job's thread is
// still writing an earlier one.
constexpr int kSheetsAheadPerThread = 2;

// The pipeline the termination path stops: one job per process.
SheetPipeline* g_running = nullptr;

}  // namespace

// One band of a sheet on its way to the printer.
struct SheetPipeline::Band {
    bool bReady = false;
    BandOutcome outcome = BandOutcome::kOutput;
    OutputCapture capture;
    // Spilled: where its capture lies in the sheet's spill file.
    bool bSpilled = false;
    std::int64_t nAt = 0;
    OutputCapture::Spilled shape;
};

// One sheet: a copy of a page.
struct SheetPipeline::Sheet {
    std::shared_ptr<ReadPage> page;
    int nCopy = 0;
    bool bStartKnown = false;
    int nStart = 0;  // the primary noise cursor it starts from
    bool bRunning = false;
    bool bDone = false;
    std::vector<Band> bands;
    int nSpillFd = -1;
    std::int64_t nSpillSize = 0;
    bool bSpillBroken = false;
    // What it leaves of the engine's state.
    std::uint16_t wPrintMode = 0;
    std::uint8_t nHalftoneMethod = 0;
    const HalftoneMethod* pHalftoneMethod = nullptr;
    std::uint16_t wInkOnPage = 0;
    std::uint8_t bLastBitDepth = 0;
    int nEnd = 0;  // the cursor it ends at

    ~Sheet() {
        if (nSpillFd >= 0) close(nSpillFd);
    }
};

SheetPipeline::SheetPipeline(JobInfo* job, PageReader* reader, int nThreads, int nCopyCount,
                             bool bSpooling)
    : job_(job),
      reader_(reader),
      threads_(std::max(1, nThreads)),
      copies_(nCopyCount),
      spooling_(bSpooling) {
    std::lock_guard<std::mutex> lock(reader_->Lock());
    reader_->AllowPages(1 + kSheetsAheadPerThread * threads_);
}

SheetPipeline::~SheetPipeline() {
    Stop();
}

void SheetPipeline::Begin(const EngineContext& ctx, const PageState& ps) {
    {
        std::lock_guard<std::mutex> lock(reader_->Lock());
        start_ = ctx;
        startCursor_ = ctx.pHalftoneState->nNoiseIndex;
        ps_ = ps;
        noise_ = BandNoiseUse(ctx);
        // A method that follows the page's earlier bands cannot be foreseen:
        // each sheet then starts where the one before it ended.
        planned_ = !MethodDependsOnThePage(&ctx);
        begun_ = true;
        reader_->SheetStarted();
    }
    // The workers keep SIGTERM blocked, so that it reaches the job's thread.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    for (int i = 0; i < threads_; ++i) {
        try {
            workers_.emplace_back(&SheetPipeline::Work, this);
        } catch (...) {
            break;  // fewer workers; with none, every band reports kRasterMemory
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    reader_->Published().notify_all();
}

void SheetPipeline::Stop() {
    {
        std::lock_guard<std::mutex> lock(reader_->Lock());
        stop_ = true;
    }
    reader_->Published().notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    helpers_.reset();
}

// Turns the pages the reader has reached into sheets, in job order, and works
// out where each sheet's cursor starts. (Under the reader's lock.)
void SheetPipeline::AddSheets() {
    for (;;) {
        if (copiesPending_) {
            const Sheet& last = *sheets_.back();
            if (!last.page->bComplete) break;
            copiesPending_ = false;
            // Further copies are printed from a spool file that holds the page.
            if (last.page->SpoolWhole()) {
                for (int copy = 1; copy < copies_; ++copy) {
                    auto sheet = std::make_unique<Sheet>();
                    sheet->page = last.page;
                    sheet->nCopy = copy;
                    sheets_.push_back(std::move(sheet));
                }
            }
            continue;
        }
        const std::shared_ptr<ReadPage> page = reader_->PageIfRead(pagesTaken_);
        if (!page) break;
        ++pagesTaken_;
        auto sheet = std::make_unique<Sheet>();
        sheet->page = page;
        sheets_.push_back(std::move(sheet));
        copiesPending_ = spooling_ && copies_ > 1 && !page->bSpoolUnmade;
    }
    for (std::size_t k = 0; k < sheets_.size(); ++k) {
        Sheet& sheet = *sheets_[k];
        if (sheet.bStartKnown) continue;
        if (k == 0) {
            sheet.nStart = startCursor_;
            sheet.bStartKnown = true;
            continue;
        }
        const Sheet& before = *sheets_[k - 1];
        if (!before.bStartKnown) break;
        if (planned_ && before.page->bComplete) {
            int cursor = before.nStart;
            const ReadPage& page = *before.page;
            for (std::size_t b = 0; b < page.bands.size(); ++b) {
                const ReadBand& band = page.bands[b];
                if (!band.bInk) continue;
                const int lines =
                    static_cast<int>(band.nSize / static_cast<std::size_t>(job_->nLineBytes));
                cursor = AdvanceNoiseIndex(cursor, noise_, lines, band.wInkEndX - band.wInkStartX);
            }
            sheet.nStart = cursor;
            sheet.bStartKnown = true;
        } else if (!planned_ && before.bDone) {
            sheet.nStart = before.nEnd;
            sheet.bStartKnown = true;
        } else {
            break;
        }
    }
}

// The next sheet to make, marked running; null when none may start now.
// (Under the reader's lock.)
SheetPipeline::Sheet* SheetPipeline::NextSheet() {
    AddSheets();
    const auto last = std::min<std::size_t>(
        sheets_.size(), static_cast<std::size_t>(head_ + kSheetsAheadPerThread * threads_));
    for (std::size_t k = static_cast<std::size_t>(head_); k < last; ++k) {
        Sheet& sheet = *sheets_[k];
        if (sheet.bRunning || sheet.bDone) continue;
        if (!sheet.bStartKnown) return nullptr;
        sheet.bRunning = true;
        ++running_;
        return &sheet;
    }
    return nullptr;
}

// What a worker keeps from one sheet to the next: the engine memory of its
// sheets' contexts, a band's raster and its band work memory.
struct SheetPipeline::WorkerMemory {
    OwnEngineMemory engine;
    std::unique_ptr<std::uint8_t[]> raster;
    std::unique_ptr<std::uint8_t[]> band;
};

void SheetPipeline::Work() {
    pthread_setname_np(pthread_self(), "qn-sheet");
    WorkerMemory memory;
    const std::size_t rasterBytes =
        static_cast<std::size_t>(job_->nLineBytes) * static_cast<std::size_t>(kBandLines);
    memory.raster.reset(new (std::nothrow) std::uint8_t[rasterBytes]);
    memory.band.reset(new (std::nothrow) std::uint8_t[kBandMemorySize]);
    std::unique_lock<std::mutex> lock(reader_->Lock());
    for (;;) {
        Sheet* sheet = nullptr;
        reader_->Published().wait(lock, [&] { return stop_ || (sheet = NextSheet()) != nullptr; });
        if (stop_) {
            if (sheet != nullptr) --running_;
            return;
        }
        lock.unlock();
        RunSheet(*sheet, memory);
        lock.lock();
        --running_;
        reader_->Published().notify_all();
    }
}

// A sheet made alone borrows the band workers for a band (they are made the
// first time); false when it is not alone or none can be had. (Under the
// reader's lock.)
bool SheetPipeline::TakeHelpers() {
    if (running_ != 1 || helpersLent_) return false;
    // Another sheet may start now: it gets the cores instead.
    const auto last = std::min<std::size_t>(
        sheets_.size(), static_cast<std::size_t>(head_ + kSheetsAheadPerThread * threads_));
    for (std::size_t k = static_cast<std::size_t>(head_); k < last; ++k) {
        const Sheet& sheet = *sheets_[k];
        if (!sheet.bRunning && !sheet.bDone && sheet.bStartKnown) return false;
    }
    if (!helpersTried_) {
        helpersTried_ = true;
        helpers_ = BandWorkers::Start(std::min(kBandHelpers, threads_ - 1));
    }
    if (!helpers_) return false;
    helpersLent_ = true;
    return true;
}

void SheetPipeline::ReturnHelpers() {
    helpersLent_ = false;
}

void SheetPipeline::RunSheet(Sheet& sheet, WorkerMemory& memory) {
    ReadPage& page = *sheet.page;
    const int bandCount = static_cast<int>(page.bands.size());
    {
        std::lock_guard<std::mutex> lock(reader_->Lock());
        sheet.bands.resize(static_cast<std::size_t>(bandCount));
    }
    EngineContext ctx = start_;
    PageState ps = ps_;
    BandInfo info{};
    ps.pContext = &ctx;
    ps.pBand = &info;
    ctx.bOutFlags = 0;  // the job's thread buffers pages; the sheet only marks where
    ctx.pPageBuffer = ctx.pPageWrite = nullptr;
    std::uint8_t* raster = memory.raster.get();
    std::uint8_t* bandMemory = memory.band.get();
    const bool ready = raster != nullptr && memory.engine.Allocate(&ctx);
    if (ready) ctx.pHalftoneState->nNoiseIndex = sheet.nStart;
    for (int b = 0; b < bandCount; ++b) {
        {
            std::unique_lock<std::mutex> lock(reader_->Lock());
            reader_->Published().wait(lock, [&] { return stop_ || page.nBandsRead > b; });
            if (stop_) return;
        }
        BandOutcome outcome = BandOutcome::kOutput;
        if (!ready) {
            outcome = BandOutcome::kRasterMemory;
        } else if (!bandMemory) {
            outcome = BandOutcome::kBandMemory;
        } else {
            outcome = MakeBand(sheet, b, ctx, ps, info, raster, bandMemory);
        }
        if (sheet.nCopy == 0) reader_->ReleaseBand(page, b);
        Publish(sheet, b, outcome);
        if (outcome != BandOutcome::kOutput) break;  // the job ends at this band
    }
    std::lock_guard<std::mutex> lock(reader_->Lock());
    sheet.wPrintMode = ctx.wPrintMode;
    sheet.nHalftoneMethod = ctx.nHalftoneMethod;
    sheet.pHalftoneMethod = ctx.pHalftoneMethod;
    sheet.wInkOnPage = ctx.wInkOnPage;
    sheet.bLastBitDepth = ctx.bLastBitDepth;
    sheet.nEnd = ready ? ctx.pHalftoneState->nNoiseIndex : sheet.nStart;
    sheet.bDone = true;
    sheet.bRunning = false;
    reader_->Published().notify_all();
}

// One band, as the band callback makes it: the band memory, the geometry,
// the ink edges (from the reader's scans), ProcessBand; its output into the
// band's capture. kSpoolRead or kRasterMemory when the band's raster cannot
// be read back or its output kept.
BandOutcome SheetPipeline::MakeBand(Sheet& sheet, int nBand, EngineContext& ctx, PageState& ps,
                                    BandInfo& info, std::uint8_t* raster,
                                    std::uint8_t* bandMemory) {
    ReadPage& page = *sheet.page;
    FileRegion region;  // the band where it lies in a file, for as long as it is made
    const std::uint8_t* pixels = reader_->BandRaster(page, nBand, raster, &region);
    if (pixels == nullptr)
        return sheet.nCopy > 0 ? BandOutcome::kSpoolRead : BandOutcome::kRasterMemory;
    const ReadBand& read = page.bands[static_cast<std::size_t>(nBand)];
    ps.wBandIndex = static_cast<std::int16_t>(nBand);
    ps.wBandWidth = static_cast<std::int16_t>(job_->nImageWidth);
    ps.pRaster = const_cast<std::uint8_t*>(pixels);  // read, never written
    PlaceBandMemory(&ctx, bandMemory);
    SetBandGeometry(&ps);
    ctx.wInkStartX = read.wInkStartX;
    if (read.bInk) {
        ctx.bBandHasInk = static_cast<std::uint16_t>(ctx.bBandHasInk | 1);
        ctx.wInkEndX = read.wInkEndX;
    } else {
        ctx.bBandHasInk = static_cast<std::uint16_t>(ctx.bBandHasInk & ~1);
    }
    Band& band = sheet.bands[static_cast<std::size_t>(nBand)];
    ctx.pCapture = &band.capture;
    bool helped = false;
    {
        std::lock_guard<std::mutex> lock(reader_->Lock());
        helped = TakeHelpers();
    }
    ctx.pPipeline->LendWorkers(helped ? helpers_.get() : nullptr);
    ProcessBand(&ctx, &info);
    ctx.pPipeline->LendWorkers(nullptr);
    ctx.pCapture = nullptr;
    if (helped) {
        std::lock_guard<std::mutex> lock(reader_->Lock());
        ReturnHelpers();
    }
    return band.capture.Failed() ? BandOutcome::kRasterMemory : BandOutcome::kOutput;
}

// The band is made: ready for the job's thread; the output of a sheet not
// being written goes to its spill file once memory holds enough.
void SheetPipeline::Publish(Sheet& sheet, int nBand, BandOutcome outcome) {
    Band& band = sheet.bands[static_cast<std::size_t>(nBand)];
    std::unique_lock<std::mutex> lock(reader_->Lock());
    band.outcome = outcome;
    const auto isHead = [&] {
        return static_cast<std::size_t>(head_) < sheets_.size() &&
               &sheet == sheets_[static_cast<std::size_t>(head_)].get();
    };
    const bool waits = !isHead();
    if (waits && heldMemory_ + band.capture.Bytes() > HeldOutputMemory()) {
        lock.unlock();
        if (sheet.nSpillFd < 0) sheet.nSpillFd = MakeSpillFile();
        if (sheet.nSpillFd >= 0 && !sheet.bSpillBroken && band.capture.WriteTo(sheet.nSpillFd)) {
            band.bSpilled = true;
            band.nAt = sheet.nSpillSize;
            band.shape = band.capture.Shape();
            sheet.nSpillSize += static_cast<std::int64_t>(
                band.shape.nBytes + band.shape.nCalls * sizeof(std::uint32_t));
            band.capture.Clear();
        } else if (sheet.nSpillFd >= 0) {
            // A short write leaves the file's end unknown: no more spills
            // into it (the bands before it are still read from it).
            sheet.bSpillBroken = true;
        }
        lock.lock();
        if (!band.bSpilled) {
            // No spill file: the sheet waits until it is written, or until
            // memory is free again.
            reader_->Published().wait(lock, [&] {
                return stop_ || isHead() ||
                       heldMemory_ + band.capture.Bytes() <= HeldOutputMemory();
            });
        }
    }
    if (!band.bSpilled) heldMemory_ += band.capture.Bytes();
    band.bReady = true;
    reader_->Published().notify_all();
}

BandOutcome SheetPipeline::WaitBand(int nSheet, int nBand, OutputCapture* capture) {
    std::unique_lock<std::mutex> lock(reader_->Lock());
    if (head_ != nSheet) {
        head_ = nSheet;
        reader_->Published().notify_all();  // the window of sheets has moved
        if (static_cast<std::size_t>(nSheet) < sheets_.size())
            reader_->AllowPages(sheets_[static_cast<std::size_t>(nSheet)]->page->nPage +
                                kSheetsAheadPerThread * threads_);
    }
    for (;;) {
        AddSheets();
        if (stop_) return BandOutcome::kStopped;
        if (static_cast<std::size_t>(nSheet) < sheets_.size()) {
            Sheet& sheet = *sheets_[static_cast<std::size_t>(nSheet)];
            if (static_cast<std::size_t>(nBand) < sheet.bands.size() &&
                sheet.bands[static_cast<std::size_t>(nBand)].bReady)
                break;
        }
        if (workers_.empty()) return BandOutcome::kRasterMemory;
        reader_->Published().wait_for(lock, kTerminationPoll);
        lock.unlock();
        PollTermination();
        lock.lock();
    }
    Sheet& sheet = *sheets_[static_cast<std::size_t>(nSheet)];
    Band& band = sheet.bands[static_cast<std::size_t>(nBand)];
    if (band.outcome != BandOutcome::kOutput) return band.outcome;
    if (band.bSpilled) {
        const int fd = sheet.nSpillFd;
        lock.unlock();
        const bool read = capture->ReadFrom(fd, band.nAt, band.shape);
        lock.lock();
        if (!read) return BandOutcome::kSpoolRead;
    } else {
        heldMemory_ -= band.capture.Bytes();
        *capture = std::move(band.capture);
        band.capture.Clear();
        reader_->Published().notify_all();  // memory for waiting sheets
    }
    return BandOutcome::kOutput;
}

bool SheetPipeline::FinishSheet(int nSheet, EngineContext* ctx) {
    std::unique_lock<std::mutex> lock(reader_->Lock());
    Sheet& sheet = *sheets_[static_cast<std::size_t>(nSheet)];
    while (!stop_ && !sheet.bDone) {
        reader_->Published().wait_for(lock, kTerminationPoll);
        lock.unlock();
        PollTermination();
        lock.lock();
    }
    if (stop_) return true;
    ctx->wPrintMode = sheet.wPrintMode;
    ctx->nHalftoneMethod = sheet.nHalftoneMethod;
    ctx->pHalftoneMethod = sheet.pHalftoneMethod;
    ctx->wInkOnPage = sheet.wInkOnPage;
    ctx->bLastBitDepth = sheet.bLastBitDepth;
    ctx->pHalftoneState->nNoiseIndex = sheet.nEnd;
    AddSheets();
    const auto next = static_cast<std::size_t>(nSheet) + 1;
    const bool agrees = next >= sheets_.size() || !sheets_[next]->bStartKnown ||
                        sheets_[next]->nStart == sheet.nEnd;
    sheets_[static_cast<std::size_t>(nSheet)]->bands.clear();
    return agrees;
}

void SetRunningSheets(SheetPipeline* sheets) {
    g_running = sheets;
}

void StopRunningSheets() {
    if (g_running == nullptr) return;
    g_running->Stop();
    g_running->reader_->RemoveSpoolFiles();
}

}  // namespace qn
