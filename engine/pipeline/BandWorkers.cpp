// The band pipeline's worker threads and the job's thread count.
#include "engine/pipeline/BandWorkers.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

namespace qn {

namespace {

// The thread count INKFILTER_THREADS asks for, or 0 for the default. A value
// that is no count from 1 to kMaxThreads (empty, 0, 65, "abc") is named in
// one warning, its bytes that are no printable text shown as "?", so that it
// cannot break the status line.
int ParseThreads(const char* text) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && n >= 1 && n <= kMaxThreads) {
        return static_cast<int>(n);
    }
    std::string shown(text, std::min<std::size_t>(std::strlen(text), 32));
    for (char& c : shown) {
        if (c < ' ' || c > '~') c = '?';
    }
    std::fprintf(stderr,
                 "WARNING: INKFILTER_THREADS=\"%s\" is not a thread count from 1 to %d; the "
                 "default is used.\n",
                 shown.c_str(), kMaxThreads);
    return 0;
}

}  // namespace

int PipelineThreads() {
    // Read once: the environment of the process does not change under it.
    static const int threads = [] {
        const int asked = ParseThreads(std::getenv("INKFILTER_THREADS"));
        if (asked > 0) return asked;
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        if (online < 1) return 1;
        return online > kDefaultThreadCap ? kDefaultThreadCap : static_cast<int>(online);
    }();
    return threads;
}

std::unique_ptr<BandWorkers> BandWorkers::Start(int count) {
    if (count < 1) return nullptr;
    std::unique_ptr<BandWorkers> workers(new (std::nothrow) BandWorkers);
    if (!workers || !workers->Launch(1)) return nullptr;
    workers->limit_ = count;
    return workers;
}

void BandWorkers::BandDone(bool bShort) {
    if (++bandsAtCount_ == 1) return;  // the warm-up
    shortBands_ = bShort ? shortBands_ + 1 : 0;
    if (shortBands_ < 2 || Count() >= limit_) return;
    Launch(1);
    bandsAtCount_ = shortBands_ = 0;
}

bool BandWorkers::Launch(int count) {
    // The workers inherit the signal mask of the thread that starts them:
    // SIGTERM stays blocked in them for good.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    const int first = Count();
    for (int i = first; i < first + count; ++i) {
        try {
            threads_.emplace_back(&BandWorkers::Loop, this, i);
        } catch (const std::system_error&) {
            break;  // fewer workers, or none
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return Count() > first;
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker between its test and its sleep cannot miss it. A
        // busy worker sees it only after RunOne returns false.
        quit_ = true;
        job_ = nullptr;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void BandWorkers::Run(BandJob* job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        ++signal_;
    }
    wake_.notify_all();
}

void BandWorkers::Notify(int pieces) {
    int wake = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++signal_;
        // Workers that are awake need no wake-up: they compare signal_ with the value they last
        // saw before sleeping again.
        wake = std::min(pieces, sleeping_);
    }
    if (wake >= Count()) {
        wake_.notify_all();
        return;
    }
    for (int i = 0; i < wake; ++i) wake_.notify_one();
}

void BandWorkers::Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = nullptr;
    // The wait releases the mutex, which workers need to count themselves out.
    idle_.wait(lock, [this] { return active_ == 0; });
}

void BandWorkers::Loop(int worker) {
    pthread_setname_np(pthread_self(), "qn-band");
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned seen = signal_;
    for (;;) {
        ++sleeping_;
        wake_.wait(lock, [&] { return quit_ || (job_ != nullptr && signal_ != seen); });
        --sleeping_;
        if (quit_) return;
        // Work noticed before the job is asked, so that work posted while it
        // answers "none" is not missed.
        seen = signal_;
        BandJob* job = job_;
        ++active_;
        lock.unlock();
        while (job->RunOne(worker)) {
        }
        lock.lock();
        if (--active_ == 0) idle_.notify_all();
    }
}

}  // namespace qn
