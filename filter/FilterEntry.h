// The entry of inkfilter: command line, job settings, then the job.
#pragma once

namespace qn {

struct JobInfo;

// Runs the filter with the given job driver; the exit status.
int FilterMain(int argc, char** argv, int (*pfnPrintJob)(JobInfo* job));

}  // namespace qn
