// SIGTERM recorded in the filter's cancel flag.
#include "cups/Termination.h"

#include <csignal>

namespace qn::rastertoqx {

namespace {

runner::CancelFlag g_termination;

extern "C" void RecordTermination(int) {
    g_termination.Raise();
}

}  // namespace

bool InstallTerminationHandler() {
    if (!g_termination.Open()) return false;
    struct sigaction action {};
    action.sa_handler = RecordTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and looks at the request
    return sigaction(SIGTERM, &action, nullptr) == 0;
}

bool TerminationRequested() {
    return g_termination.Raised();
}

int TerminationFd() {
    return g_termination.Fd();
}

const runner::CancelFlag& TerminationFlag() {
    return g_termination;
}

}  // namespace qn::rastertoqx
