// The job's pages read on a thread of their own, ahead of the sheets that
// print them, so that the job's thread never waits for the spooler while it
// has bytes to write, and several pages can be halftoned side by side.
//
// The reader takes each page header, lays the page on the printable area
// (PageFit), reads its raster band by band through that placement and finds
// each band's ink edges as it goes. A band is kept where it costs least:
//   - a band of a regular file that arrived whole and needs no placement is
//     only remembered by its place in the file, and read again from there;
//   - a band of a page spooled for uncollated copies is in the spool file;
//   - otherwise in memory, as long as the bands held in memory stay within
//     ReadAheadMemory() (MemoryBounds.h); beyond that in a spill file of the page in TMPDIR
//     (made and unlinked at once, so nothing is left behind), and where no
//     spill file can be made the reader waits until memory is freed.
// A band in memory has one reader, the page's first copy, which gives its
// memory back once it is done with it. Everything the job's thread says about
// a page (a size that needs placing, a page the input cut short, the spool
// file) is recorded here and said by the job's thread at its place in the
// job, so that the status lines come in the order they always did.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/output/MemoryBlock.h"
#include "filter/JobDriver.h"
#include "filter/PageFit.h"
#include "filter/PpmReader.h"

namespace qn {

class FileRegion;
struct InputStream;
struct JobInfo;

// One band of a page, once read.
struct ReadBand {
    MemoryBlock memory;            // the raster, when kept in memory
    int nFd = -1;                  // else the file it lies in
    std::int64_t nOffset = 0;      // and where
    std::size_t nSize = 0;         // bytes of the band's raster
    std::uint16_t wInkStartX = 0;  // the ink-edge scans' results
    std::uint16_t wInkEndX = 0;
    bool bInk = false;
};

// One page of the job.
struct ReadPage {
    int nPage = 0;  // 1 for the job's first page
    PageFit fit;
    bool bSizeWarning = false;  // the job's first page of another size than the area
    // Spooling for uncollated copies: the spool file, whether it could be
    // made, and the band whose write fell short (-1: none).
    bool bSpooling = false;
    bool bSpoolUnmade = false;
    int nSpoolFd = -1;
    char szSpoolPath[kSpoolPathSize] = {};
    int nSpoolFailedBand = -1;
    bool bSpoolRemoved = false;  // removed at the end of the job (under the reader's lock)
    // Filled as the reader goes (guarded by the reader's lock).
    std::vector<ReadBand> bands;
    int nBandsRead = 0;
    bool bComplete = false;  // every band is read and the rest of the page passed
    bool bCut = false;       // the input ended inside the page
    std::int64_t nLinesArrived = 0;
    int nSpillFd = -1;  // the page's spill file, or -1
    std::int64_t nSpillSize = 0;

    ~ReadPage();
    // A spooled page whose spool file holds every band: its copies can be
    // printed from it.
    bool SpoolWhole() const { return bSpooling && nSpoolFd >= 0 && nSpoolFailedBand < 0; }
};

// What comes next in the page stream.
enum class PageEvent {
    kPage,       // a page (its header read)
    kEnd,        // the stream ended before another header
    kMalformed,  // a header that is cut short or malformed
    kRefused,    // a well-formed header of a page this filter cannot read
};

class PageReader {
  public:
    // Starts reading the job's input (which it takes over) on a thread of
    // its own; `spooling`: pages are spooled for uncollated copies.
    PageReader(JobInfo* job, bool bSpooling);
    // The thread is let go (it may be waiting for input that never comes);
    // the pages live as long as either of them needs them.
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Waits for the next page (index nIndex from 0) or the end of the
    // stream; for kRefused the refused header is in *header.
    PageEvent WaitPage(int nIndex, std::shared_ptr<ReadPage>* page, PpmHeader* header);

    // The page of index nIndex when the reader has reached it, else null.
    std::shared_ptr<ReadPage> PageIfRead(int nIndex);
    // Waits until band nBand of the page is read.
    void WaitBand(const ReadPage& page, int nBand);
    // The raster of band nBand of the page: its memory, or its stretch of
    // its file mapped into *region, or read from the file into pBuffer
    // (nSize bytes) where it cannot be mapped; null when that read fails.
    const std::uint8_t* BandRaster(ReadPage& page, int nBand, std::uint8_t* pBuffer,
                                   FileRegion* region);
    // The band's memory is no longer needed.
    void ReleaseBand(ReadPage& page, int nBand);
    // Waits until the page is read to its end (its last band read and the
    // rest of it passed), letting a termination request in while it waits.
    void WaitComplete(const ReadPage& page);
    // The reader may start the job's first nPages pages (it reads no
    // further ahead than the sheets that can be made: a page it passes costs
    // no memory, but reading it for nobody costs time, and the job may end
    // before it is needed). Under the lock.
    void AllowPages(int nPages);
    // The job's first sheet has started (under the lock): until then the
    // reader reads the first page's header only, so that it never waits for
    // the spooler's raster while a SIGTERM would still end the filter by its
    // default action, as before a job's first sheet it does.
    void SheetStarted();
    // The page's spool file is done with: closed and removed.
    void CloseSpool(ReadPage& page);
    // Removes the spool files the reader has made that are still there (the
    // end of the job, or its termination); they may still be written, never
    // read again, and the reader starts no further page.
    void RemoveSpoolFiles();

    // Everything the reader has published, under its lock, and the
    // condition it signals whenever it publishes (for who waits on pages).
    std::mutex& Lock() { return shared_->mutex; }
    std::condition_variable& Published() { return shared_->published; }
    int PagesRead();  // pages whose header is read (under the lock)
    bool Ended();     // no page follows the ones read (under the lock)

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable published;
        std::condition_variable room;  // memory freed, or more pages allowed
        std::vector<std::shared_ptr<ReadPage>> pages;
        PageEvent end = PageEvent::kEnd;
        PpmHeader refused;
        bool bEnded = false;         // the stream has no further page
        bool bStop = false;          // the job no longer wants pages
        std::size_t nMemory = 0;     // raster bytes held in memory
        int nPagesAllowed = 1;       // pages the reader may start
        bool bSheetStarted = false;  // the job's first sheet has started
        // Band memory given back, for the bands still to come (each block
        // holds a whole band; never more than were in use at once).
        std::vector<MemoryBlock> spare;
    };
    static void Run(std::shared_ptr<Shared> shared, JobInfo job, bool bSpooling);

    std::shared_ptr<Shared> shared_;
};

}  // namespace qn
