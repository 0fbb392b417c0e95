#include "cups/Termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qn::rastertoqx {

namespace {

volatile std::sig_atomic_t g_bRequested = 0;
int g_aWakeFds[2] = {-1, -1};

extern "C" void RecordTermination(int) {
    const int saved = errno;
    g_bRequested = 1;
    const char byte = 1;
    // The pipe is non-blocking: once it holds a byte, further ones are not needed.
    [[maybe_unused]] const ssize_t n = write(g_aWakeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool InstallTerminationHandler() {
    if (pipe2(g_aWakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = RecordTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and looks at the request
    return sigaction(SIGTERM, &action, nullptr) == 0;
}

bool TerminationRequested() {
    return g_bRequested != 0;
}

int TerminationFd() {
    return g_aWakeFds[0];
}

}  // namespace qn::rastertoqx
