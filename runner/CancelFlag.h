// A job's cancel: a flag that any thread, or a signal handler, may raise,
// and a wake-up pipe that becomes readable once it is raised, so that every
// wait of the job (for input, for room in the engine's pipe, for the engine
// to end) can watch for it beside what it waits for.
#pragma once

#include <atomic>

namespace qn::runner {

class CancelFlag {
  public:
    CancelFlag() = default;
    ~CancelFlag();
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    // Makes the wake-up pipe. False (errno set) when it cannot be made.
    bool Open();

    // Raises the flag; safe in a signal handler and from any thread.
    void Raise();
    bool Raised() const { return bRaised_.load(std::memory_order_acquire); }

    // Readable once the flag is raised; -1 before Open.
    int Fd() const { return aWakeFds_[0]; }

  private:
    std::atomic<bool> bRaised_{false};
    int aWakeFds_[2] = {-1, -1};
};

}  // namespace qn::runner
