// The job, page and band driver: reads page after page, prints every page
// the required number of times (spooling its raster for uncollated copies)
// and feeds the raster to the printer callbacks band by band.
#pragma once

namespace qn {

struct JobInfo;
struct PageState;

inline constexpr int kSpoolPathSize = 1024;

// Driver state of the job (one job per process).
struct DriverState {
    int nCopyCount;  // times each page is printed
    int nCopyIndex;  // copy of the current page (0-based)
    int nSpoolFd;    // open spool file, -1 when none
    char szSpoolPath[kSpoolPathSize];
};
const DriverState& GetDriverState();

// Runs the job with the callbacks that pfnInstall puts into the table; the
// result is the exit status (0 when a page was started, else 1).
int RunPrintJob(JobInfo* job, void (*pfnInstall)());

// The same job with nThreads threads (RunPrintJob for one): its pages read
// ahead on a thread of their own and its sheets halftoned side by side
// (SheetPipeline.h), the band callback's work done by the pipeline for the
// ink printer's callbacks that pfnInstall installs. The printer gets the
// same bytes and standard error the same lines as from RunPrintJob.
int RunPrintJobSideBySide(JobInfo* job, void (*pfnInstall)(), int nThreads);

// Starts a sheet (the first one also starts the job).
int StartPage(JobInfo* job, int nSheet, PageState* ps);

// Reads the page's raster band by band (from the input at copy 0, from the
// spool file afterwards) and hands every band to the band callback. At copy
// 0 the page is then read to its end, so that the next header follows.
int PrintBands(JobInfo* job, PageState* ps);

// Ends a sheet.
int EndPage(PageState* ps);

// Creates a new spool file in TMPDIR (or /tmp) named from the time of day;
// its descriptor, or -1.
int CreateTempFile(char* pszPath, int nSize);

// The reaction to SIGTERM during a sheet: form feed, printer reset, all
// memory released, exit status 0.
[[noreturn]] void OnTerminate();

}  // namespace qn
