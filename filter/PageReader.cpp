// The job's pages read ahead on a thread of their own: headers, placement,
// bands kept in the file, the spool file, memory or a spill file, and the
// ink-edge scans of every band.
#include "filter/PageReader.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/output/SpillFile.h"
#include "engine/pipeline/BandPipeline.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "filter/FileRegion.h"
#include "filter/InputStream.h"
#include "filter/MemoryBounds.h"
#include "filter/Termination.h"
#include "src_header/qnfiletool.h"

namespace qn {

ReadPage::~ReadPage() {
    if (nSpillFd >= 0) close(nSpillFd);
    if (nSpoolFd >= 0) {
        close(nSpoolFd);
        if (nSpoolFailedBand < 0 && !bSpoolRemoved) std::remove(szSpoolPath);
    }
}

PageReader::PageReader(JobInfo* job, bool bSpooling) : shared_(std::make_shared<Shared>()) {
    job->pInput->bAwayFromJob = true;  // before the thread reads it
    // The reader keeps SIGTERM blocked: it reaches the job's thread.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    try {
        std::thread(&PageReader::Run, shared_, *job, bSpooling).detach();
    } catch (...) {
        // No thread: the stream reads as ended, the job has no pages.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->bEnded = true;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PageReader::~PageReader() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->bStop = true;
    shared_->room.notify_all();
}

int PageReader::PagesRead() {
    return static_cast<int>(shared_->pages.size());
}

bool PageReader::Ended() {
    return shared_->bEnded;
}

PageEvent PageReader::WaitPage(int nIndex, std::shared_ptr<ReadPage>* page, PpmHeader* header) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->published.wait(lock, [&] {
        return static_cast<int>(shared_->pages.size()) > nIndex || shared_->bEnded ||
               shared_->bStop;
    });
    if (static_cast<int>(shared_->pages.size()) > nIndex) {
        *page = shared_->pages[static_cast<std::size_t>(nIndex)];
        return PageEvent::kPage;
    }
    if (header != nullptr) *header = shared_->refused;
    return shared_->bEnded ? shared_->end : PageEvent::kEnd;
}

std::shared_ptr<ReadPage> PageReader::PageIfRead(int nIndex) {
    if (nIndex < static_cast<int>(shared_->pages.size()))
        return shared_->pages[static_cast<std::size_t>(nIndex)];
    return nullptr;
}

void PageReader::WaitBand(const ReadPage& page, int nBand) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->published.wait(lock, [&] { return page.nBandsRead > nBand || shared_->bStop; });
}

const std::uint8_t* PageReader::BandRaster(ReadPage& page, int nBand, std::uint8_t* pBuffer,
                                           FileRegion* region) {
    ReadBand& band = page.bands[static_cast<std::size_t>(nBand)];
    if (band.memory) return band.memory.Data();
    if (region->Map(band.nFd, band.nOffset, band.nSize)) return region->Data();
    return ReadAllAt(band.nFd, pBuffer, band.nSize, band.nOffset) ? pBuffer : nullptr;
}

void PageReader::ReleaseBand(ReadPage& page, int nBand) {
    ReadBand& band = page.bands[static_cast<std::size_t>(nBand)];
    if (!band.memory) return;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->spare.push_back(std::move(band.memory));
    shared_->nMemory -= band.nSize;
    shared_->room.notify_all();
}

void PageReader::WaitComplete(const ReadPage& page) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    while (!page.bComplete && !shared_->bStop) {
        shared_->published.wait_for(lock, std::chrono::milliseconds(20));
        lock.unlock();
        PollTermination();
        lock.lock();
    }
}

void PageReader::AllowPages(int nPages) {
    if (nPages <= shared_->nPagesAllowed) return;
    shared_->nPagesAllowed = nPages;
    shared_->room.notify_all();
}

void PageReader::SheetStarted() {
    shared_->bSheetStarted = true;
    shared_->room.notify_all();
}

void PageReader::CloseSpool(ReadPage& page) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (page.nSpoolFd < 0) return;
    close(page.nSpoolFd);
    if (page.nSpoolFailedBand < 0 && !page.bSpoolRemoved) std::remove(page.szSpoolPath);
    page.nSpoolFd = -1;
}

void PageReader::RemoveSpoolFiles() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->bStop = true;
    shared_->room.notify_all();
    for (const std::shared_ptr<ReadPage>& page : shared_->pages) {
        if (page->nSpoolFd >= 0 && !page->bSpoolRemoved) std::remove(page->szSpoolPath);
        page->bSpoolRemoved = true;  // the descriptor closes with the page
    }
}

void PageReader::Run(std::shared_ptr<Shared> shared, JobInfo job, bool bSpooling) {
    pthread_setname_np(pthread_self(), "qn-reader");
    InputStream* in = job.pInput;
    const char* paper = GetParamValueName("PaperType", GetRcInfo());
    const int height = job.nImageHeight;
    const int bandCount = height > 0 ? (height + kBandLines - 1) / kBandLines : 0;
    const auto lineBytes = static_cast<std::size_t>(job.nLineBytes);
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow)
                                                std::uint8_t[lineBytes * kBandLines]);
    EngineContext scans{};  // the scans only mark whether the band has ink
    PageRasterReader raster;
    bool warned = false;
    for (int index = 0;; ++index) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->room.wait(lock, [&] { return shared->bStop || index < shared->nPagesAllowed; });
            if (shared->bStop) return;
        }
        PpmHeader header;
        const int result = ReadPpmHeader(in, &header);
        std::shared_ptr<ReadPage> page;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->bStop) return;
            if (result != 0 || PpmHeaderFault(header) != nullptr || !scratch) {
                shared->end = result == 1   ? PageEvent::kEnd
                              : result != 0 ? PageEvent::kMalformed
                              : scratch     ? PageEvent::kRefused
                                            : PageEvent::kEnd;
                shared->refused = header;
                shared->bEnded = true;
                shared->published.notify_all();
                return;
            }
            page = std::make_shared<ReadPage>();
            page->nPage = index + 1;
            page->fit = FitPage(header, &job, paper);
            page->bSizeWarning = page->fit.eKind == PageFitKind::kCentred && !warned;
            warned = warned || page->bSizeWarning;
            page->bSpooling = bSpooling;
            if (bSpooling) {
                page->nSpoolFd = CreateTempFile(page->szSpoolPath, kSpoolPathSize);
                page->bSpoolUnmade = page->nSpoolFd < 0;
            }
            page->bands.resize(static_cast<std::size_t>(bandCount));
            shared->pages.push_back(page);
            shared->published.notify_all();
        }
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->room.wait(lock, [&] { return shared->bStop || shared->bSheetStarted; });
            if (shared->bStop) return;
        }
        raster.Start(in, page->fit);
        std::int64_t spoolAt = 0;
        for (int b = 0; b < bandCount; ++b) {
            const int lines =
                b == bandCount - 1 ? height - kBandLines * (bandCount - 1) : kBandLines;
            const std::size_t size = lineBytes * static_cast<std::size_t>(lines);
            ReadBand& band = page->bands[static_cast<std::size_t>(b)];
            band.nSize = size;
            // A band of a regular file that needs no placement and is all
            // there is only passed: its ink edges are found where it lies,
            // and the sheets read it from there too.
            const std::int64_t fileAt =
                page->fit.eKind == PageFitKind::kExact && !raster.Cut() ? InputFileOffset(in) : -1;
            FileRegion region;
            const bool inFile = fileAt >= 0 && page->nSpoolFd < 0 &&
                                InputFileSize(in) >= fileAt + static_cast<std::int64_t>(size) &&
                                region.Map(in->fd, fileAt, size);
            const std::uint8_t* pixels = scratch.get();
            if (inFile) {
                raster.PassLines(lines);
                pixels = region.Data();
            } else {
                raster.ReadLines(scratch.get(), lines);
            }
            BandInfo info{};
            info.nWidth = job.nImageWidth;
            info.nLines = lines;
            info.pData = info.pDataCur = const_cast<std::uint8_t*>(pixels);  // only scanned
            info.nLineBytes = job.nLineBytes;
            scans.bBandHasInk = 0;
            band.wInkStartX = static_cast<std::uint16_t>(FindInkStartX(&scans, &info));
            band.bInk = (scans.bBandHasInk & 1) != 0;
            if (band.bInk) band.wInkEndX = static_cast<std::uint16_t>(FindInkEndX(&scans, &info));
            bool kept = false;
            if (page->nSpoolFd >= 0 && page->nSpoolFailedBand < 0) {
                if (WriteAll(page->nSpoolFd, scratch.get(), size)) {
                    band.nFd = page->nSpoolFd;
                    band.nOffset = spoolAt;
                    spoolAt += static_cast<std::int64_t>(size);
                    kept = true;
                } else {
                    // The spool file goes as it would have; the bands
                    // already in it are still read from its descriptor.
                    page->nSpoolFailedBand = b;
                    std::remove(page->szSpoolPath);
                }
            }
            if (!kept && (inFile || (fileAt >= 0 && !raster.Cut()))) {
                band.nFd = in->fd;
                band.nOffset = fileAt;
                kept = true;
            }
            if (!kept) {
                std::unique_lock<std::mutex> lock(shared->mutex);
                if (shared->nMemory + size > ReadAheadMemory()) {
                    lock.unlock();
                    if (page->nSpillFd < 0) page->nSpillFd = MakeSpillFile();
                    if (page->nSpillFd >= 0 && WriteAll(page->nSpillFd, scratch.get(), size)) {
                        band.nFd = page->nSpillFd;
                        band.nOffset = page->nSpillSize;
                        page->nSpillSize += static_cast<std::int64_t>(size);
                        kept = true;
                    }
                    lock.lock();
                }
                if (!kept) {
                    // No spill file: wait until the sheets have taken
                    // enough of what is in memory.
                    shared->room.wait(lock, [&] {
                        return shared->bStop || shared->nMemory + size <= ReadAheadMemory() ||
                               shared->nMemory == 0;
                    });
                    if (shared->bStop) return;
                    if (!shared->spare.empty()) {
                        band.memory = std::move(shared->spare.back());
                        shared->spare.pop_back();
                    } else {
                        band.memory = MemoryBlock(lineBytes * kBandLines);
                    }
                    if (band.memory) {
                        std::memcpy(band.memory.Data(), scratch.get(), size);
                        shared->nMemory += size;
                    }
                }
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->bStop) return;
            page->nBandsRead = b + 1;
            shared->published.notify_all();
        }
        raster.Finish();
        std::lock_guard<std::mutex> lock(shared->mutex);
        page->bCut = raster.Cut();
        page->nLinesArrived = raster.LinesArrived();
        page->bComplete = true;
        shared->published.notify_all();
    }
}

}  // namespace qn
