// The table through which the job driver reaches the printer: six callback
// slots, filled by the printer family's callbacks (PrinterCallbacks.cpp) or,
// in the tests, by a recording printer.
#pragma once

namespace qn {

struct JobInfo;
struct PageState;

// The six printer callbacks; each returns 0 for success.
struct PrinterFuncTable {
    int (*pfnStartJob)(JobInfo* job, PageState* ps);
    int (*pfnEndJob)();
    int (*pfnStartPage)(JobInfo* job, PageState* ps);
    int (*pfnEndPage)(PageState* ps);
    int (*pfnAbort)();
    int (*pfnBand)(JobInfo* job, PageState* ps);
};

// The process's callback table (one job per process).
PrinterFuncTable& PrinterFunctions();

// Sets all six slots to null.
void ClearPrinterFunctions();

}  // namespace qn
