// Sheets halftoned side by side. Pages are independent but for one value,
// the error diffusion's primary noise cursor (NoisePlan.h), and that follows
// from the earlier sheets' ink-edge scans, which the page reader makes as it
// reads. So every sheet (a copy of a page) can be made on a worker thread of
// its own, in an engine context of its own that starts from the cursor the
// sheets before it leave, while the job's thread writes the sheets in page
// order: it runs the printer callbacks as always and hands each band's output
// on through WriteOutput (OutputCapture), so the printer gets the same bytes
// as from one thread, held-back page tails and the printer's sink included.
//
// At most as many sheets are made at once as the job has threads. A sheet
// made alone (a one-page job, or the last sheets) borrows the band workers
// for its bands, as one thread's job would use them. The output of a sheet
// that is not being written yet waits in memory up to HeldOutputMemory() for
// all sheets together; beyond it in a spill file of the sheet in TMPDIR
// (unlinked at once), and where none can be made the sheet waits.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/halftone/NoisePlan.h"
#include "engine/output/OutputCapture.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PageState.h"

namespace qn {

class BandWorkers;
class PageReader;
struct JobInfo;
struct ReadPage;

// How a band of a sheet came out.
enum class BandOutcome {
    kOutput,        // made: its output is to be written
    kSpoolRead,     // its raster could not be read back from the spool file
    kBandMemory,    // its band work memory could not be had
    kRasterMemory,  // its raster (or the sheet's engine memory) could not be had
    kStopped,       // the pipeline stopped before the band was made
};

class SheetPipeline {
  public:
    // Sheets of the job's pages as `reader` reads them: nCopyCount copies
    // of each page when bSpooling, else one; on up to nThreads threads.
    SheetPipeline(JobInfo* job, PageReader* reader, int nThreads, int nCopyCount, bool bSpooling);
    // Stops the workers and waits for them.
    ~SheetPipeline();
    SheetPipeline(const SheetPipeline&) = delete;
    SheetPipeline& operator=(const SheetPipeline&) = delete;

    // The job has started (its first sheet's start-job callback has run):
    // the context and page state every sheet starts from.
    void Begin(const EngineContext& ctx, const PageState& ps);

    // Band nBand of sheet nSheet (sheets counted from 0 in job order): waits
    // for it, letting a termination request in while it waits. With
    // kOutput, its output is in *capture.
    BandOutcome WaitBand(int nSheet, int nBand, OutputCapture* capture);

    // The sheet is written: what the next sheet's page setup reads of the
    // engine's state goes into ctx. False when the sheet did not end where
    // the next sheet was started from (which would be a fault of the
    // pipeline, not of the job).
    bool FinishSheet(int nSheet, EngineContext* ctx);

    // No more sheets are made; returns once no worker runs.
    void Stop();

  private:
    friend void StopRunningSheets();
    struct Band;
    struct Sheet;
    struct WorkerMemory;
    void Work();
    void AddSheets();
    Sheet* NextSheet();
    void RunSheet(Sheet& sheet, WorkerMemory& memory);
    BandOutcome MakeBand(Sheet& sheet, int nBand, EngineContext& ctx, PageState& ps, BandInfo& info,
                         std::uint8_t* raster, std::uint8_t* bandMemory);
    void Publish(Sheet& sheet, int nBand, BandOutcome outcome);
    bool TakeHelpers();
    void ReturnHelpers();

    JobInfo* job_;
    PageReader* reader_;
    int threads_;
    int copies_;
    bool spooling_;
    bool begun_ = false;
    bool stop_ = false;
    EngineContext start_{};
    int startCursor_ = 0;  // the primary noise cursor of the job's first sheet
    PageState ps_{};
    NoiseUse noise_{};
    bool planned_ = false;  // start cursors come from the scans, not from the sheet before
    std::vector<std::unique_ptr<Sheet>> sheets_;
    int pagesTaken_ = 0;          // pages whose sheets are in sheets_
    bool copiesPending_ = false;  // the last page's copies wait for it to be read
    int head_ = 0;                // the sheet being written
    int running_ = 0;
    std::size_t heldMemory_ = 0;
    std::unique_ptr<BandWorkers> helpers_;
    bool helpersTried_ = false;
    bool helpersLent_ = false;
    std::vector<std::thread> workers_;
};

// The pipeline of the job that is running, for the termination path, which
// stops it before it releases the job's memory and removes the spool files
// of its pages; null when none runs.
void SetRunningSheets(SheetPipeline* sheets);
void StopRunningSheets();

}  // namespace qn
