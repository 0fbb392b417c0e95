// The engine's printer stream and status lines, read on a thread of their
// own while the job's thread feeds the engine its pages: the stream goes to a
// sink as it comes (a printer that takes data slowly never blocks the page
// feed behind a full pipe), the status lines to a handler one line at a time.
// Between reads the thread calls a tick function, where the owner can look
// for a cancel that no signal brings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace qn::runner {

class OutputRelay {
  public:
    // False: the printer took no more data. The rest of the stream is then
    // read and dropped, so that the engine can end.
    using StreamSink = std::function<bool(const std::uint8_t* pBytes, std::size_t nBytes)>;
    // One status line, without its line feed.
    using LineSink = std::function<void(std::string_view line)>;
    using Tick = std::function<void()>;

    OutputRelay(StreamSink stream, LineSink lines, Tick tick = {});
    ~OutputRelay();  // waits for the thread
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // Makes the two pipes and starts the thread. False with a reason.
    bool Start(std::string* reason);

    // The write ends, for the engine's standard output and standard error.
    int StreamFd() const { return aStreamFds_[1]; }
    int StatusFd() const { return aStatusFds_[1]; }

    // Closes this process's write ends once the engine holds its own (or
    // could not be started), so that the relay ends when the engine does.
    void ReleaseWriteEnds();

    // Waits until the engine's outputs have ended and everything was handed on.
    void Finish();

    bool StreamFailed() const { return bStreamFailed_.load(); }
    std::uint64_t StreamBytes() const { return nStreamBytes_.load(); }

  private:
    void Run();
    void TakeStatus(const char* p, std::size_t n);

    StreamSink stream_;
    LineSink lines_;
    Tick tick_;
    int aStreamFds_[2] = {-1, -1};
    int aStatusFds_[2] = {-1, -1};
    std::thread thread_;
    std::string sPartialLine_;
    std::atomic<bool> bStreamFailed_{false};
    std::atomic<std::uint64_t> nStreamBytes_{0};
};

}  // namespace qn::runner
