// The entry of inkfilter: command line, job settings, then the job.
#include "filter/FilterEntry.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/setup/JobInfo.h"
#include "filter/CommandLine.h"
#include "filter/JobSettings.h"

namespace qn {

int FilterMain(int argc, char** argv, int (*pfnPrintJob)(JobInfo* job)) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // A printer that goes away must not kill the filter mid-job: the writes
    // fail instead and the job ends with its status lines.
    std::signal(SIGPIPE, SIG_IGN);
    JobInfo job;
    std::memset(&job, 0, sizeof job);
    int result = ParseCommandLine(argc, argv, &job);
    if (result != 0) return result;
    result = LoadJobSettings(&job);
    if (result != 0) return result;
    return static_cast<std::int16_t>(pfnPrintJob(&job));
}

}  // namespace qn
