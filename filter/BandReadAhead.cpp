/*
 * Reads one block of an input stream on a second thread while the caller carries on. Start
 * allocates the block and raises request_, Loop fills it, and Finish waits for done_ and swaps the
 * block out to the caller. Each successful Start needs a Finish before another is accepted.
 */
#include "filter/BandReadAhead.h"

#include <pthread.h>

#include <csignal>
#include <memory>
#include <new>
#include <system_error>

#include "engine/pipeline/BandWorkers.h"
#include "filter/InputStream.h"

namespace qn {

namespace {

std::unique_ptr<BandReadAhead> g_reader;
bool g_tried = false;  // a start was tried in this job

}  // namespace

BandReadAhead* BandReadAhead::Get() {
    if (g_reader) return g_reader.get();
    if (g_tried) return nullptr;
    // Set before the attempt, so a failure sticks until Shutdown clears it.
    g_tried = true;
    if (PipelineThreads() < 2) return nullptr;
    std::unique_ptr<BandReadAhead> reader(new (std::nothrow) BandReadAhead);
    if (!reader || !reader->StartThread()) return nullptr;
    g_reader = std::move(reader);
    return g_reader.get();
}

void BandReadAhead::Shutdown() {
    g_reader.reset();  // the destructor waits for the read and joins
    g_tried = false;
}

bool BandReadAhead::StartThread() {
    // The thread inherits the signal mask of the one that starts it:
    // SIGTERM stays blocked in it for good and reaches the pipeline's thread.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    bool started = true;
    try {
        thread_ = std::thread(&BandReadAhead::Loop, this);
    } catch (const std::system_error&) {
        started = false;
    } catch (const std::bad_alloc&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

BandReadAhead::~BandReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool BandReadAhead::Start(InputStream* stream, std::size_t size, int band, int nLines) {
    std::lock_guard<std::mutex> lock(mutex_);
    // While a request is pending the thread may be writing into block_, so it must not be
    // reallocated.
    if (pending_ || block_.Allocate(size) == nullptr) return false;
    stream_ = stream;
    size_ = size;
    got_ = 0;
    done_ = false;
    request_ = true;
    pending_ = true;
    band_ = band;
    lines_ = nLines;
    wake_.notify_all();
    return true;
}

std::size_t BandReadAhead::Finish(MemorySlot* slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Needs an earlier successful Start: on a fresh reader done_ stays false and this would wait
    // forever.
    wake_.wait(lock, [this] { return done_; });
    pending_ = false;
    band_ = -1;
    slot->Release();
    slot->Swap(block_);
    return got_;
}

void BandReadAhead::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || request_; });
        // Testing request_ rather than quit_ lets a request already raised be read before the
        // thread ends.
        if (!request_) return;  // quit with nothing under way
        request_ = false;
        InputStream* stream = stream_;
        std::uint8_t* dst = block_.Get();
        const std::size_t size = size_;
        // The read runs unlocked so that other calls can take the mutex; block_ stays put because
        // Start refuses and Finish waits until done_ is set.
        lock.unlock();
        const std::size_t got = ReadFileBytes(stream, dst, size);
        lock.lock();
        got_ = got;
        done_ = true;
        wake_.notify_all();
    }
}

}  // namespace qn
