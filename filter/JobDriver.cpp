// The job driver, in the order a job runs: the job loop, the start of a
// sheet, its bands, its end; then the spool file and the termination path.
#include "filter/JobDriver.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/output/CommandBytes.h"
#include "engine/output/JobCommands.h"
#include "engine/output/OutputCapture.h"
#include "engine/output/OutputSink.h"
#include "engine/output/SpillFile.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/EngineSetup.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "filter/InputStream.h"
#include "filter/MemoryBounds.h"
#include "filter/PageFit.h"
#include "filter/PageReader.h"
#include "filter/PpmReader.h"
#include "filter/PrinterFuncTable.h"
#include "filter/SheetPipeline.h"
#include "filter/Termination.h"
#include "src_header/qnfiletool.h"

namespace qn {

namespace {

// The driver state and the page being read are the job's (one job per
// process), and the termination path closes the spool file wherever the job
// stands.
DriverState g_state{1, 0, -1, {}};
PageRasterReader g_page;     // the page being read from the input
bool g_bSizeWarned = false;  // the job's one line about pages of another size

void ResetDriverState() {
    g_state.nCopyCount = 1;
    g_state.nCopyIndex = 0;
    g_state.nSpoolFd = -1;
    g_state.szSpoolPath[0] = '\0';
    g_bSizeWarned = false;
}

void Status(const char* line) {
    std::fputs(line, stderr);
}

// The job's first page of another size than the printable area is said.
void SayPageSize(const PageFit& fit, int nPage) {
    std::fprintf(stderr,
                 "WARNING: Page %d is %lldx%lld pixels, the printable area %dx%d: pages of "
                 "another size are centred, cropped and padded with white.\n",
                 nPage, static_cast<long long>(fit.nPageWidth),
                 static_cast<long long>(fit.nPageHeight), fit.nWidth, fit.nHeight);
}

// A page the input cut short is said once, at the end of its first copy.
void SayPageCut(std::int64_t nLinesArrived, std::int64_t nPageHeight) {
    // "ERROR:   Reading pixels failed" keeps its three spaces: it is matched.
    std::fprintf(stderr,
                 "ERROR:   Reading pixels failed: the input ended after %lld of the page's %lld "
                 "lines; the rest is printed white.\n",
                 static_cast<long long>(nLinesArrived), static_cast<long long>(nPageHeight));
}

int Int16Result(int r) {
    return static_cast<std::int16_t>(r);
}

void CloseSpoolFile() {
    if (g_state.nSpoolFd < 0) return;
    close(g_state.nSpoolFd);
    std::remove(g_state.szSpoolPath);
    g_state.nSpoolFd = -1;
}

// Writes the whole band to the spool file; false when the disk took less.
bool WriteSpool(const std::uint8_t* data, std::size_t size) {
    return WriteAll(g_state.nSpoolFd, data, size);
}

// Reads exactly one band back from the spool file.
bool ReadSpool(std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(g_state.nSpoolFd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            PollTermination();
        } else {
            return false;
        }
    }
    return true;
}

// Copy 0 of a band: from the page stream through the page's fit (white
// where the page has nothing, and once the input has ended), spooled when
// copies follow.
void ReadBandFromInput(std::uint8_t* data, std::size_t size, int nLines) {
    g_page.ReadLines(data, nLines);
    if (g_state.nSpoolFd >= 0 && !WriteSpool(data, size)) {
        // Status lines keep their text exactly, missing space included: spoolers
        // and scripts match them.
        Status(
            "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n");
        CloseSpoolFile();
    }
}

// A page that does not stand in the stream as the header says: refused
// like a malformed header, with a line that says why.
bool RefusedPage(const PpmHeader& header, int nPage) {
    const char* fault = PpmHeaderFault(header);
    if (fault == nullptr) return false;
    std::fprintf(stderr, "ERROR: Page %d (%lldx%lld, maxval %lld) cannot be read: %s.\n", nPage,
                 static_cast<long long>(header.nWidth), static_cast<long long>(header.nHeight),
                 static_cast<long long>(header.nMaxVal), fault);
    return true;
}

// Lays the page just announced on the printable area and starts reading it.
void StartPageRaster(JobInfo* job, const PpmHeader& header, int nPage) {
    const PageFit fit = FitPage(header, job, GetParamValueName("PaperType", GetRcInfo()));
    if (fit.eKind == PageFitKind::kCentred && !g_bSizeWarned) {
        SayPageSize(fit, nPage);
        g_bSizeWarned = true;
    }
    g_page.Start(job->pInput, fit);
}

// The end of copy 0: the rest of the page is read past, so that the next
// header follows; a page the input cut short is said once.
void FinishPageRaster() {
    g_page.Finish();
    if (g_page.Cut()) SayPageCut(g_page.LinesArrived(), g_page.Fit().nPageHeight);
}

// The band loop of one sheet: every band of the printable area from the
// input (copy 0) or the spool file, handed to the band callback.
int PrintPageBands(JobInfo* job, PageState* ps) {
    int result = 0;
    if (job->nImageHeight <= 0) return 0;
    PrinterFuncTable& funcs = PrinterFunctions();
    for (int linesDone = 0; linesDone < job->nImageHeight; linesDone += kBandLines) {
        PollTermination();
        // A printer that is gone takes no more bands: the job ends as it
        // would have after converting all of them for nobody.
        if (PrinterOutput().Failed()) return 1;
        const int lines = ps->wBandIndex == ps->wBandCount - 1 ? ps->wLastBandHeight : kBandLines;
        // Without its raster buffer the band cannot be printed: the page ends.
        if (AllocRasterBuffer(job->nLineBytes, lines) != 0) return 1;
        std::uint8_t* raster = RasterBuffer();
        const std::size_t size = RasterBufferSize();
        if (g_state.nCopyIndex == 0) {
            ReadBandFromInput(raster, size, lines);
        } else if (g_state.nSpoolFd < 0) {
            FreeRasterBuffer();
            return 1;
        } else if (!ReadSpool(raster, size)) {
            Status("ERROR: Reading raster data from temporary file failed!\n");
            result = 1;
        }
        if (result != 0) {
            FreeRasterBuffer();
            return result;
        }
        result = Int16Result(funcs.pfnBand(job, ps));
        FreeRasterBuffer();
        ++ps->wBandIndex;
    }
    return result;
}

// The records of the job, released together at its end.
struct JobRecords {
    std::unique_ptr<PrintSettings> settings{new (std::nothrow) PrintSettings{}};
    std::unique_ptr<EngineContext> context{new (std::nothrow) EngineContext{}};
    std::unique_ptr<BandInfo> band{new (std::nothrow) BandInfo{}};
    bool Complete() const { return settings && context && band; }
    PageState Pages() const {
        PageState ps{};
        ps.pSettings = settings.get();
        ps.pContext = context.get();
        ps.pBand = band.get();
        return ps;
    }
};

// The start both page loops share: the printer functions installed, the
// driver's state reset, the job's records there. False (after the error
// line) when the records could not be had.
bool StartJob(void (*pfnInstall)(), const JobRecords& records) {
    pfnInstall();
    ResetDriverState();
    LetTerminationIntoOutputWaits();
    if (records.Complete()) return true;
    Status("ERROR: Insufficient memory!\n");
    ClearPrinterFunctions();
    return false;
}

// Prints the copies of the page just read. False when the job must end.
bool PrintPageCopies(JobInfo* job, PageState* ps, int nPage) {
    const bool spooling = job->nCollate == 0 && g_state.nCopyCount > 1;
    for (int copy = 0; copy < g_state.nCopyCount; ++copy) {
        g_state.nCopyIndex = copy;
        if (spooling && copy == 0) {
            g_state.nSpoolFd = CreateTempFile(g_state.szSpoolPath, kSpoolPathSize);
            // "temporay" as the filter has always written it: the line is matched.
            if (g_state.nSpoolFd < 0) Status("ERROR: Unable to create a temporay file\n");
        } else if (spooling) {
            if (g_state.nSpoolFd < 0) return true;  // the page's further copies are skipped
            lseek(g_state.nSpoolFd, 0, SEEK_SET);
        }
        const int sheet = copy + g_state.nCopyCount * (nPage - 1) + 1;
        if (StartPage(job, sheet, ps) != 0) return false;
        const int bandResult = PrintBands(job, ps);
        EndPage(ps);
        if (spooling && copy == g_state.nCopyCount - 1) CloseSpoolFile();
        if (bandResult != 0) return false;
    }
    return true;
}

void ReleaseJobMemory() {
    FreeBandMemory();
    FreeRasterBuffer();
    FreePageBuffer();
    FreeEngineMemory();
}

// The end of every job that started a page, on either way of printing it.
void EndStartedJob(PageState* ps) {
    FlushLastPage(ps->pContext);
    PrinterFunctions().pfnEndJob();
    ps->pContext->bOutFlags = 0;
    PrinterOutput().Flush();
}

// The job's last status line and its exit status.
int JobStatus(int nPages) {
    if (nPages == 0) {
        Status("ERROR: No pages found!\n");
        return 1;
    }
    if (PrinterOutput().Failed()) Status("ERROR: Writing to the printer failed!\n");
    Status("INFO: The printer is ready to print.\n");
    return 0;
}

// The bands of one sheet made by the sheet pipeline, written in order as the
// band loop would have written them: the same checks between bands, the
// same lines where a band could not be made.
int WriteSheetBands(JobInfo* job, PageState* ps, const ReadPage& page, int nCopy,
                    SheetPipeline& sheets, int nSheet) {
    if (job->nImageHeight <= 0) return 0;
    const int bands = static_cast<int>(page.bands.size());
    for (int b = 0; b < bands; ++b) {
        PollTermination();
        if (PrinterOutput().Failed()) return 1;
        OutputCapture capture;
        const BandOutcome outcome = sheets.WaitBand(nSheet, b, &capture);
        if (outcome == BandOutcome::kRasterMemory || outcome == BandOutcome::kStopped) {
            Status("ERROR: Insufficient memory!\n");
            return 1;
        }
        if (nCopy == 0 && page.nSpoolFailedBand == b)
            Status(
                "ERROR: Writing raster data to temporary file failed,just ONE copy will be "
                "printed!\n");
        if (outcome == BandOutcome::kSpoolRead) {
            Status("ERROR: Reading raster data from temporary file failed!\n");
            return 1;
        }
        if (outcome == BandOutcome::kBandMemory) {
            std::fputs("DEBUG:   MSendBandData_INK() InitGrayMemory\n", stderr);
            // The band loop would read one more band before it ends.
            if (b + 1 < bands) PollTermination();
            return 1;
        }
        capture.Replay(ps->pContext);
        ++ps->wBandIndex;
    }
    return 0;
}

// Prints the copies of a page whose sheets the pipeline makes. False when the
// job must end.
bool WritePageCopies(JobInfo* job, PageState* ps, ReadPage& page, PageReader& reader,
                     SheetPipeline& sheets, int* nSheet) {
    const bool spooling = job->nCollate == 0 && g_state.nCopyCount > 1;
    for (int copy = 0; copy < g_state.nCopyCount; ++copy) {
        g_state.nCopyIndex = copy;
        if (spooling && copy == 0) {
            // "temporay" as the filter has always written it: the line is matched.
            if (page.bSpoolUnmade) Status("ERROR: Unable to create a temporay file\n");
        } else if (spooling && !page.SpoolWhole()) {
            return true;  // the page's further copies are skipped
        }
        const int sheet = copy + g_state.nCopyCount * (page.nPage - 1) + 1;
        if (StartPage(job, sheet, ps) != 0) return false;
        if (sheet == 1) sheets.Begin(*ps->pContext, *ps);
        const int bandResult = WriteSheetBands(job, ps, page, copy, sheets, *nSheet);
        if (bandResult == 0 && copy == 0) {
            reader.WaitComplete(page);
            if (page.bCut) SayPageCut(page.nLinesArrived, page.fit.nPageHeight);
        }
        const bool agrees = bandResult != 0 || sheets.FinishSheet(*nSheet, ps->pContext);
        ++*nSheet;
        EndPage(ps);
        if (spooling && copy == g_state.nCopyCount - 1) reader.CloseSpool(page);
        if (bandResult != 0) return false;
        if (!agrees) {
            // Cannot happen: the sheets after this one would not print as
            // from one thread.
            Status("ERROR: The pages printed side by side went out of step; the job ends.\n");
            return false;
        }
    }
    return true;
}

// The job with its pages read ahead and its sheets made side by side.
int RunSideBySide(JobInfo* job, void (*pfnInstall)(), int nThreads) {
    // Read here, so that a warning about them comes before the job's lines.
    ReadAheadMemory();
    HeldOutputMemory();
    const JobRecords records;
    if (!StartJob(pfnInstall, records)) return 1;
    PageState ps = records.Pages();

    g_state.nCopyCount = (job->nCollate == 1 || job->nCopies <= 1) ? 1 : job->nCopies;
    const bool spooling = job->nCollate == 0 && g_state.nCopyCount > 1;
    int pages = 0;
    {
        PageReader reader(job, spooling);
        SheetPipeline sheets(job, &reader, nThreads, g_state.nCopyCount, spooling);
        SetRunningSheets(&sheets);
        int sheet = 0;
        for (;;) {
            std::shared_ptr<ReadPage> page;
            PpmHeader header;
            const PageEvent event = reader.WaitPage(pages, &page, &header);
            if (event == PageEvent::kEnd) break;
            if (event != PageEvent::kPage) {
                if (event == PageEvent::kRefused) RefusedPage(header, pages + 1);
                ReportError(ERR_PRINT_PHASE, nullptr);
                break;
            }
            ++pages;
            if (page->bSizeWarning) SayPageSize(page->fit, pages);
            if (!WritePageCopies(job, &ps, *page, reader, sheets, &sheet)) break;
        }
        sheets.Stop();
        SetRunningSheets(nullptr);
        reader.RemoveSpoolFiles();
    }
    if (pages != 0) EndStartedJob(&ps);
    ReleaseJobMemory();
    ClearPrinterFunctions();
    return JobStatus(pages);
}

}  // namespace

const DriverState& GetDriverState() {
    return g_state;
}

int RunPrintJob(JobInfo* job, void (*pfnInstall)()) {
    const JobRecords records;
    if (!StartJob(pfnInstall, records)) return 1;
    PageState ps = records.Pages();

    int pages = 0;
    for (;;) {
        PpmHeader header;
        const int result = ReadPpmHeader(job->pInput, &header);
        if (result == 1) break;
        if (result != 0 || RefusedPage(header, pages + 1)) {
            ReportError(ERR_PRINT_PHASE, nullptr);
            break;
        }
        ++pages;
        StartPageRaster(job, header, pages);
        if (pages == 1) {
            g_state.nCopyCount = (job->nCollate == 1 || job->nCopies <= 1) ? 1 : job->nCopies;
        }
        if (!PrintPageCopies(job, &ps, pages)) break;
    }

    if (pages != 0) EndStartedJob(&ps);
    CloseSpoolFile();
    ReleaseJobMemory();
    ClearPrinterFunctions();
    return JobStatus(pages);
}

int RunPrintJobSideBySide(JobInfo* job, void (*pfnInstall)(), int nThreads) {
    // Copies with a collate setting of neither kind print through the one
    // thread's driver, whose way with them is the one there is.
    if (nThreads < 2 || (job->nCopies > 1 && job->nCollate != 0 && job->nCollate != 1))
        return RunPrintJob(job, pfnInstall);
    return RunSideBySide(job, pfnInstall, nThreads);
}

int StartPage(JobInfo* job, int nSheet, PageState* ps) {
    RouteTerminationSignal();
    ps->wBandIndex = 0;
    PrinterFuncTable& funcs = PrinterFunctions();
    if (nSheet == 1) {
        const int r = Int16Result(funcs.pfnStartJob(job, ps));
        if (r != 0) {
            Status("ERROR: Initializing printer for new job failed.\n");
            return r;
        }
    }
    const int r = Int16Result(funcs.pfnStartPage(job, ps));
    if (r != 0) {
        Status("ERROR: Initializing the printer for new page failed.\n");
        return r;
    }
    return 0;
}

int PrintBands(JobInfo* job, PageState* ps) {
    const int result = PrintPageBands(job, ps);
    // A failed band ends the job: the rest of its page need not be read.
    if (g_state.nCopyIndex == 0 && result == 0) FinishPageRaster();
    return result;
}

int EndPage(PageState* ps) {
    // A request made during the sheet ends the job here, before the sheet's
    // own end is written.
    PollTermination();
    const int r = Int16Result(PrinterFunctions().pfnEndPage(ps));
    if (r != 0) return r;
    PrinterOutput().Flush();
    // A request that came while the sheet's last bytes went out is still
    // the sheet's: it ends the job here rather than being dropped.
    PollTermination();
    IgnoreTerminationSignal();
    return 0;
}

int CreateTempFile(char* pszPath, int nSize) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        timeval now{};
        gettimeofday(&now, nullptr);
        const int len = std::snprintf(pszPath, static_cast<std::size_t>(nSize), "%s/%08lx%05lx",
                                      dir, static_cast<unsigned long>(now.tv_sec),
                                      static_cast<unsigned long>(now.tv_usec));
        if (len < 0 || len >= nSize) return -1;  // a cut name could lie elsewhere
        const int fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void OnTerminate() {
    BeginTermination();
    // Sheets being made beside the job's thread stop before the memory
    // they use goes.
    StopRunningSheets();
    OutputSink& printer = PrinterOutput();
    // The printer gets the rest of the command it has begun and nothing the
    // engine wrote after it, so that the form feed and the reset come
    // between two commands, never inside a raster block.
    printer.EndAtCommandBoundary();
    PrinterFuncTable& funcs = PrinterFunctions();
    // A sheet whose own form feed has reached the printer is over; another
    // form feed would only feed a blank sheet.
    if (printer.LastCommandSent() == kFormFeed[0]) {
        IgnoreTerminationSignal();
    } else if (funcs.pfnAbort != nullptr) {
        funcs.pfnAbort();
    }
    if (funcs.pfnEndJob != nullptr) funcs.pfnEndJob();
    printer.Flush();
    FreeEngineMemory();
    FreeRasterBuffer();
    FreeBandMemory();
    CloseSpoolFile();  // the page's raster is not left behind in TMPDIR
    std::exit(0);
}

}  // namespace qn
