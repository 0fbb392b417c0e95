// Serialising inkconfig runs on one resource file. A run that changes
// settings reads the file, changes the record and replaces the file; two such
// runs side by side would each replace the other's file (and one could find
// no file at all while the other has moved it aside). An flock on a lock file
// beside the resource file, held from before the read until the replacement
// is done, makes them take turns. The lock file itself is never removed:
// removing it would let a third run lock a new file while the second still
// holds the old one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "config/InkConfig.h"

namespace qn {
namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(5);

// The lock file, created when it is not there yet. Opened for reading only
// when it exists but may not be written (flock needs no write access). Never
// through a symbolic link: a link planted under the lock's name would make
// the run create or open its target (ELOOP instead). Not blocking, so that
// a FIFO under that name cannot hold the run before it is refused.
int OpenLockFile(const std::string& path, RcLockKind kind) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (kind == RcLockKind::Exclusive) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
        if (fd >= 0 || errno == ELOOP) {
            return fd;
        }
    }
    return open(path.c_str(), O_RDONLY | kFlags);
}

// Something other than inkconfig's own lock file stands under its name.
int RefuseLockFile(const std::string& path, const char* pszWhat) {
    std::fprintf(stderr, "Error: %s :%s, nothing changed !!\n", path.c_str(), pszWhat);
    return ERR_OPEN_FILE;
}

// Whether a lock file that cannot be opened means that this run could not
// change the resource file anyway (no write access to the directory). The
// run then goes on unlocked, and moving the file aside reports the fault as
// it always has.
bool CannotWriteHere(int nErrno) {
    return nErrno == EACCES || nErrno == EPERM || nErrno == EROFS || nErrno == ENOENT;
}

}  // namespace

RcFileLock::~RcFileLock() {
    Release();
}

void RcFileLock::Release() {
    if (fd_ >= 0) {
        close(fd_);  // releases the lock
        fd_ = -1;
    }
}

int RcFileLock::Acquire(const char* pszRcPath, RcLockKind kind) {
    const std::string lockPath = std::string(pszRcPath) + kRcLockSuffix;
    fd_ = OpenLockFile(lockPath, kind);
    if (fd_ < 0) {
        if (errno == ELOOP) {
            return RefuseLockFile(lockPath, "is a symbolic link");
        }
        if (CannotWriteHere(errno)) {
            return ERR_NONE;
        }
        return ReportError(ERR_OPEN_FILE, lockPath.c_str());
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        Release();
        return RefuseLockFile(lockPath, "is not a regular file");
    }
    const int operation = (kind == RcLockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + kRcLockWait;
    while (flock(fd_, operation) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return ReportError(ERR_OPEN_FILE, lockPath.c_str());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr,
                         "Error: %s :resource file locked by another inkconfig for %d seconds, "
                         "nothing changed !!\n",
                         pszRcPath, static_cast<int>(kRcLockWait.count()));
            return ERR_OPEN_FILE;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    return ERR_NONE;
}

}  // namespace qn
