// The relay thread between the engine's output pipes and their consumers.
#include "runner/OutputRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qn::runner {

namespace {

constexpr std::size_t kChunk = 1 << 16;  // bytes read per call
constexpr int kTickMs = 100;             // how often the tick runs while nothing comes
constexpr std::size_t kMaxLine = 4096;   // a longer status line is handed on in pieces

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

OutputRelay::OutputRelay(StreamSink stream, LineSink lines, Tick tick)
    : stream_(std::move(stream)), lines_(std::move(lines)), tick_(std::move(tick)) {}

OutputRelay::~OutputRelay() {
    ReleaseWriteEnds();
    Finish();
    CloseFd(aStreamFds_[0]);
    CloseFd(aStatusFds_[0]);
}

bool OutputRelay::Start(std::string* reason) {
    if (pipe2(aStreamFds_, O_CLOEXEC) != 0 || pipe2(aStatusFds_, O_CLOEXEC) != 0) {
        *reason = std::string("No pipe for the print engine's output can be made: ") +
                  std::strerror(errno) + ".";
        return false;
    }
    thread_ = std::thread(&OutputRelay::Run, this);
    return true;
}

void OutputRelay::ReleaseWriteEnds() {
    CloseFd(aStreamFds_[1]);
    CloseFd(aStatusFds_[1]);
}

void OutputRelay::Finish() {
    if (thread_.joinable()) thread_.join();
}

void OutputRelay::Run() {
    std::vector<std::uint8_t> buffer(kChunk);
    bool streamOpen = true;
    bool statusOpen = true;
    while (streamOpen || statusOpen) {
        pollfd fds[2] = {{streamOpen ? aStreamFds_[0] : -1, POLLIN, 0},
                         {statusOpen ? aStatusFds_[0] : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, kTickMs);
        if (tick_) tick_();
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = read(aStreamFds_[0], buffer.data(), buffer.size());
            if (n > 0) {
                nStreamBytes_ += static_cast<std::uint64_t>(n);
                if (!bStreamFailed_ && !stream_(buffer.data(), static_cast<std::size_t>(n))) {
                    bStreamFailed_ = true;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                streamOpen = false;
            }
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char text[4096];
            const ssize_t n = read(aStatusFds_[0], text, sizeof text);
            if (n > 0) {
                TakeStatus(text, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                statusOpen = false;
            }
        }
    }
    if (!sPartialLine_.empty() && lines_) lines_(sPartialLine_);
    sPartialLine_.clear();
}

void OutputRelay::TakeStatus(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' || sPartialLine_.size() >= kMaxLine) {
            if (lines_) lines_(sPartialLine_);
            sPartialLine_.clear();
            if (p[i] == '\n') continue;
        }
        sPartialLine_.push_back(p[i]);
    }
}

}  // namespace qn::runner
