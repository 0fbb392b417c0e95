// Recording SIGTERM while a sheet is printed, for the driver to honour at its own points.
#include "filter/Termination.h"

#include <csignal>

#include "engine/output/OutputSink.h"
#include "filter/JobDriver.h"

namespace qn {

namespace {

volatile std::sig_atomic_t g_terminateRequested = 0;
bool g_routed = false;
bool g_terminating = false;

extern "C" void RecordTermination(int) {
    g_terminateRequested = 1;
}

void SetTermMask(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(how, &set, nullptr);
}

}  // namespace

void RouteTerminationSignal() {
    struct sigaction action {};
    action.sa_handler = RecordTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
    // Blocked before the handler goes in, so the handler runs only where the mask is opened.
    SetTermMask(SIG_BLOCK);
    sigaction(SIGTERM, &action, nullptr);
    g_routed = true;
}

void IgnoreTerminationSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);  // drops a request still pending
    // Comes after SIG_IGN: unblocked earlier, a pending SIGTERM would still reach the old handler.
    SetTermMask(SIG_UNBLOCK);
    g_routed = false;
}

bool TerminationRequested() {
    return g_terminateRequested != 0;
}

void PollTermination() {
    if (g_terminating) return;
    if (g_routed) {
        SetTermMask(SIG_UNBLOCK);  // a pending request reaches the handler here
        SetTermMask(SIG_BLOCK);
    }
    if (g_terminateRequested) OnTerminate();
}

void LetTerminationIntoOutputWaits() {
    OutputWait wait;
    sigemptyset(&wait.deliverable);
    sigaddset(&wait.deliverable, SIGTERM);
    wait.pfnInterrupted = PollTermination;
    SetOutputWait(wait);
}

void BeginTermination() {
    // Makes PollTermination return at once, so it cannot call OnTerminate again.
    g_terminating = true;
    OutputWait wait;
    sigemptyset(&wait.deliverable);
    wait.nLimitMs = kAbortWaitMs;
    SetOutputWait(wait);
}

}  // namespace qn
