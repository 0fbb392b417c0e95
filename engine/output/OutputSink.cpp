// The printer's sink: the one place where the printer's bytes leave the process.
#include "engine/output/OutputSink.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qn {

namespace {

OutputSink* g_replacement = nullptr;
OutputWait g_wait = [] {
    OutputWait wait;
    sigemptyset(&wait.deliverable);
    return wait;
}();

using Clock = std::chrono::steady_clock;

// The thread's signal mask with the deliverable signals let in.
sigset_t WaitMask() {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&g_wait.deliverable, sig) == 1) sigdelset(&mask, sig);
    return mask;
}

// Waits until fd takes bytes, with the signals `mask` lets in (WaitMask,
// made once for a whole delivery: a page sends thousands of pieces);
// false when the wait's limit (from `start`) has passed.
bool WaitWritable(int fd, Clock::time_point start, sigset_t* mask) {
    for (;;) {
        timespec limit{};
        timespec* pLimit = nullptr;
        if (g_wait.nLimitMs >= 0) {
            const auto left = std::chrono::milliseconds(g_wait.nLimitMs) - (Clock::now() - start);
            const auto ns = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
            limit = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            pLimit = &limit;
        }
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ppoll(&pfd, 1, pLimit, mask);
        if (ready > 0) return true;  // writable, or a fault the write will report
        if (ready == 0) return false;
        if (errno != EINTR) return true;
        if (g_wait.pfnInterrupted != nullptr) g_wait.pfnInterrupted();
        *mask = WaitMask();  // the handler may have changed what is let in
    }
}

OutputSink& StandardOutput() {
    static OutputSink sink(STDOUT_FILENO);
    return sink;
}

}  // namespace

OutputSink::OutputSink(int fd) : m_fd(fd) {
    struct stat info {};
    m_bWaits = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    m_buffer.reserve(kBufferSize);
}

OutputSink::OutputSink(std::vector<std::uint8_t>* memory) : m_memory(memory) {}

OutputSink::~OutputSink() {
    Flush();
}

bool OutputSink::Write(const std::uint8_t* bytes, std::size_t len) {
    if (len == 0) return !m_failed;
    if (m_memory != nullptr) {
        m_memory->insert(m_memory->end(), bytes, bytes + len);
        return true;
    }
    if (m_buffer.size() + len > kBufferSize) Flush();
    if (len >= kBufferSize) {
        Deliver(bytes, len);  // a large piece goes on as it is
    } else {
        m_buffer.insert(m_buffer.end(), bytes, bytes + len);
    }
    return !m_failed;
}

bool OutputSink::Flush() {
    if (m_buffer.empty()) return !m_failed;
    if (m_bSending) {
        // Flushed from inside a wait of the delivery below (a termination
        // that ends the sheet): these bytes go now; the interrupted ones
        // never do, and none goes twice.
        Deliver(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return !m_failed;
    }
    m_sending.swap(m_buffer);
    m_bSending = true;
    Deliver(m_sending.data(), m_sending.size());
    m_bSending = false;
    m_sending.clear();
    m_buffer.swap(m_sending);  // keep the reserved buffer
    if (!m_sending.empty()) {  // bytes written while the delivery waited
        m_buffer.insert(m_buffer.end(), m_sending.begin(), m_sending.end());
        m_sending.clear();
    }
    return !m_failed;
}

void OutputSink::Deliver(const std::uint8_t* bytes, std::size_t len) {
    // A descriptor that can stall is written when it takes bytes, in pieces
    // it takes whole (a pipe takes PIPE_BUF bytes once it is writable), so
    // that waiting happens in the wait, where a termination gets through.
    const Clock::time_point start = Clock::now();
    sigset_t mask = m_bWaits ? WaitMask() : sigset_t{};
    while (len > 0) {
        if (m_bWaits && !WaitWritable(m_fd, start, &mask)) {
            // The printer took nothing within the limit: it is not waited
            // for again, later bytes go only if it takes them at once.
            g_wait.nLimitMs = 0;
            m_failed = true;
            return;
        }
        const std::size_t piece = m_bWaits ? std::min<std::size_t>(len, PIPE_BUF) : len;
        const ssize_t n = write(m_fd, bytes, piece);
        if (n > 0) {
            bytes += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            m_failed = true;  // the rest of this piece is lost
            return;
        }
    }
}

void SetOutputWait(const OutputWait& wait) {
    g_wait = wait;
}

OutputSink& PrinterOutput() {
    return g_replacement != nullptr ? *g_replacement : StandardOutput();
}

OutputSink* ReplacePrinterOutput(OutputSink* sink) {
    OutputSink* previous = g_replacement;
    g_replacement = sink;
    return previous;
}

}  // namespace qn
