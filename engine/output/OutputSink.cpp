// The printer's sink: the one place where the printer's bytes leave the process, whole.
#include "engine/output/OutputSink.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>

#include "engine/output/CommandFraming.h"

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

enum class WaitResult { kWritable, kTimedOut, kInterrupted };

// Whether a deliverable signal waits, held back by the thread's mask. ppoll
// gives a ready descriptor precedence over a pending signal: it returns
// without delivering it and holds it back again. Against a printer that keeps
// taking bytes every wait returns ready, so a cancel must be looked for here,
// or it would wait until the end of the sheet and be dropped there.
bool DeliverableSignalPending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&g_wait.deliverable, sig) == 1 && sigismember(&pending, sig) == 1)
            return true;
    return false;
}

// Waits until fd takes bytes, with the signals `mask` lets in (WaitMask, made
// once for a whole delivery: a page sends thousands of pieces). The printer
// may take nothing for the wait's limit, counted from `progress`, the moment
// it last took a byte.
WaitResult WaitWritable(int fd, Clock::time_point progress, const sigset_t* mask) {
    for (;;) {
        timespec limit{};
        timespec* pLimit = nullptr;
        if (g_wait.nLimitMs >= 0) {
            const auto left =
                std::chrono::milliseconds(g_wait.nLimitMs) - (Clock::now() - progress);
            const auto ns = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
            limit = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            pLimit = &limit;
        }
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ppoll(&pfd, 1, pLimit, mask);
        if (ready > 0) {  // writable, or a fault the write will report
            if (!DeliverableSignalPending()) return WaitResult::kWritable;
            // Let it in as the wait would have: its handler runs before
            // the mask is back.
            sigset_t held;
            pthread_sigmask(SIG_SETMASK, mask, &held);
            pthread_sigmask(SIG_SETMASK, &held, nullptr);
            return WaitResult::kInterrupted;
        }
        if (ready == 0) return WaitResult::kTimedOut;
        if (errno == EINTR) return WaitResult::kInterrupted;
        return WaitResult::kWritable;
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
    // At the end of the process whatever is left goes, whole or not.
    m_nWhole = m_buffer.size();
    Flush();
}

bool OutputSink::Write(const std::uint8_t* bytes, std::size_t len) {
    if (m_failed) return false;
    if (len == 0) return true;
    if (m_memory != nullptr) {
        m_memory->insert(m_memory->end(), bytes, bytes + len);
        return true;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + len);
    for (;;) {
        const std::size_t n = CommandLength(std::span(m_buffer).subspan(m_nWhole));
        if (n == 0 || n > m_buffer.size() - m_nWhole) break;
        m_nLastWhole = m_buffer[m_nWhole];
        m_nWhole += n;
    }
    if (m_nWhole >= kBufferSize) Flush();
    return !m_failed;
}

int OutputSink::TakeWholeCommands(std::vector<std::uint8_t>& out) {
    const int last = m_nLastWhole;
    out.clear();
    if (m_nWhole == m_buffer.size()) {
        out.swap(m_buffer);  // the buffer keeps the other's reserved memory
    } else {
        const auto end = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nWhole);
        out.assign(m_buffer.begin(), end);
        m_buffer.erase(m_buffer.begin(), end);
    }
    m_nWhole = 0;
    m_nLastWhole = -1;
    return last;
}

bool OutputSink::Flush() {
    if (m_failed) return false;
    if (m_memory != nullptr || m_nWhole == 0) return true;
    if (m_bSending) {
        // Flushed from inside a wait of the delivery in progress (a
        // termination that ends the sheet): these bytes go now, and no byte
        // of the interrupted delivery goes twice.
        std::vector<std::uint8_t> now;
        const int last = TakeWholeCommands(now);
        std::size_t sent = 0;
        const std::size_t end = now.size();
        Deliver(now.data(), sent, end);
        if (!m_failed) m_nLastSent = last;
        return !m_failed;
    }
    const int last = TakeWholeCommands(m_sending);
    m_nSent = 0;
    m_nSendEnd = m_sending.size();
    m_bSending = true;
    m_bCut = false;
    Deliver(m_sending.data(), m_nSent, m_nSendEnd);
    m_bSending = false;
    if (!m_failed && !m_bCut) m_nLastSent = last;
    m_bCut = false;
    return !m_failed;
}

void OutputSink::EndAtCommandBoundary() {
    m_buffer.clear();  // begun by the engine, not yet by the printer: never sent
    m_nWhole = 0;
    m_nLastWhole = -1;
    if (!m_bSending || m_bCut || m_failed) return;
    // The delivery in progress holds whole commands only: the one of which
    // the printer has some bytes ends within it.
    const std::span<const std::uint8_t> sending(m_sending);
    std::size_t end = 0;
    int last = -1;
    while (end < m_nSent) {
        const std::size_t n = CommandLength(sending.subspan(end));
        last = sending[end];
        end = n == 0 || n > sending.size() - end ? sending.size() : end + n;
    }
    m_bCut = true;
    m_nSendEnd = end;  // the interrupted delivery stops there too
    Deliver(m_sending.data(), m_nSent, m_nSendEnd);
    if (!m_failed && last >= 0) m_nLastSent = last;
}

void OutputSink::Deliver(const std::uint8_t* bytes, std::size_t& sent, const std::size_t& end) {
    // A descriptor that can stall is written when it takes bytes, in pieces
    // it takes whole (a pipe takes PIPE_BUF bytes once it is writable), so
    // that waiting happens in the wait, where a termination gets through.
    Clock::time_point progress = Clock::now();
    sigset_t mask = m_bWaits ? WaitMask() : sigset_t{};
    while (!m_failed && sent < end) {
        if (m_bWaits) {
            const WaitResult waited = WaitWritable(m_fd, progress, &mask);
            if (waited == WaitResult::kTimedOut) {
                // The printer took nothing within the limit: it is not waited
                // for again, and nothing more is written.
                g_wait.nLimitMs = 0;
                m_failed = true;
                return;
            }
            if (waited == WaitResult::kInterrupted) {
                if (g_wait.pfnInterrupted != nullptr) g_wait.pfnInterrupted();
                mask = WaitMask();  // the handler may have changed what is let in
                continue;           // and may have ended this delivery
            }
        }
        const std::size_t piece =
            m_bWaits ? std::min<std::size_t>(end - sent, PIPE_BUF) : end - sent;
        const ssize_t n = write(m_fd, bytes + sent, piece);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            if (m_bWaits) progress = Clock::now();
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            m_failed = true;  // the printer is gone: nothing more is written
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
