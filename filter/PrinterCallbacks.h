// The six printer callbacks of the filter's printer family and the job
// entry that installs them.
#pragma once

namespace qn {

struct JobInfo;
struct PageState;

// Print settings, engine context, page buffering, job preamble and engine
// memory; 1 only when the engine memory cannot be had.
int StartJobInk(JobInfo* job, PageState* ps);

// ESC @ straight to the printer (past the page buffer); releases the page
// buffer.
int EndJobInk();

// Writes out the previous page's held-back tail, then the page setup.
int StartPageInk(JobInfo* job, PageState* ps);

// The sheet's form feed (into the page buffer while a tail is held back).
int EndPageInk(PageState* ps);

// Form feed straight to the printer (past the page buffer); SIGTERM is
// ignored from now on.
int AbortInk();

// Ink scans, colour conversion, halftoning and output of one band; 1 when
// the band work memory cannot be had.
int MSendBandData_INK(JobInfo* job, PageState* ps);

// Fills the six slots of the callback table.
void InstallPrinterFunctions();

// The job driver with the printer callbacks installed: the exit status.
int PrintJob(JobInfo* job);

}  // namespace qn
