// Reading the next band of a page while the pipeline prints this one. When
// the pages come from a regular file, copying a band out of the file is
// about a tenth of the pipeline thread's work at 600 dpi; a thread of its
// own does it beside the band before. It reads only what the pipeline thread
// would read next, from a file (a pipe is read where it is needed, so that a
// termination request still reaches every wait for the spooler), and hands
// the block over whole: the bands the engine sees are the same bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "engine/setup/MemorySlot.h"

namespace qn {

struct InputStream;

class BandReadAhead {
  public:
    // The job's reader, started when first asked for; null when the job
    // runs on one thread or the thread cannot be started.
    static BandReadAhead* Get();
    // Ends a read under way (a file's read does not wait), stops the thread
    // and releases its block: the end of the job, or its termination.
    static void Shutdown();

    // Starts reading `size` bytes of `stream` (a regular file whose stream
    // buffer is empty) for band `band`, nLines lines, into a block of its
    // own; false, with nothing started, when the block cannot be had.
    bool Start(InputStream* stream, std::size_t size, int band, int nLines);
    // Whether band `band` is being read ahead; Pending: any band.
    bool Holds(int band) const { return pending_ && band_ == band; }
    bool Pending() const { return pending_; }
    int Lines() const { return lines_; }
    // Waits for the read started last; its block goes to `slot` and the
    // count of bytes read (fewer than asked where the input ended) is
    // returned.
    std::size_t Finish(MemorySlot* slot);

    ~BandReadAhead();

  private:
    BandReadAhead() = default;
    bool StartThread();
    void Loop();

    // Touched by the pipeline thread only.
    bool pending_ = false;
    int band_ = -1;
    int lines_ = 0;

    // Handed between the two threads under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool request_ = false;
    bool done_ = false;
    bool quit_ = false;
    InputStream* stream_ = nullptr;
    std::size_t size_ = 0;
    std::size_t got_ = 0;
    MemorySlot block_;
    std::thread thread_;
};

}  // namespace qn
