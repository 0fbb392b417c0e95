// The cancel flag of a job and its wake-up pipe.
#include "runner/CancelFlag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qn::runner {

static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");

CancelFlag::~CancelFlag() {
    for (const int fd : aWakeFds_) {
        if (fd >= 0) close(fd);
    }
}

bool CancelFlag::Open() {
    return aWakeFds_[0] >= 0 || pipe2(aWakeFds_, O_CLOEXEC | O_NONBLOCK) == 0;
}

void CancelFlag::Raise() {
    const int saved = errno;
    bRaised_.store(true, std::memory_order_release);
    const char byte = 1;
    // The pipe is non-blocking: once it holds a byte, further ones are not needed.
    if (aWakeFds_[1] >= 0) {
        [[maybe_unused]] const ssize_t n = write(aWakeFds_[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace qn::runner
