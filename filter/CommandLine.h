// The command line of inkfilter: -pi <paper information>, -rc <resource
// file>, in any order, and at most one page-stream path.
#pragma once

namespace qn {

struct JobInfo;

// Fills pInput and the two paths of the job record; 0, or an error code that
// has been reported.
int ParseCommandLine(int argc, char** argv, JobInfo* job);

}  // namespace qn
