// Job directory locks, and the removal of the directories of killed filters.
#include "cups/LeftoverDirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cups/StatusLines.h"

namespace qn::rastertoqx {

namespace {

constexpr const char* kLockName = ".lock";
constexpr const char* kNewLockName = ".lock.new";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX

}  // namespace

JobDirLock::~JobDirLock() {
    if (fd_ >= 0) close(fd_);
}

// The lock file is locked under another name and then given its own, so that
// a lock file another filter can see is always locked while its filter lives.
bool JobDirLock::Take(const std::string& sDir, std::string* reason) {
    const std::string fresh = sDir + "/" + kNewLockName;
    fd_ = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
        rename(fresh.c_str(), (sDir + "/" + kLockName).c_str()) != 0) {
        *reason = "The filter cannot lock its temporary directory " + sDir + ": " +
                  std::strerror(errno) + ".";
        return false;
    }
    return true;
}

void RemoveLeftoverDirs(const std::string& sParent, const std::string& sPrefix) {
    std::error_code error;
    const std::string start = sPrefix + "-";
    for (const auto& entry : std::filesystem::directory_iterator(sParent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != start.size() + kRandomPart || name.rfind(start, 0) != 0) continue;
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            continue;
        }
        const std::string lock = entry.path().string() + "/" + kLockName;
        const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Held while removing, so that another filter starting now leaves it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::filesystem::remove_all(entry.path(), error);
            ReportDebugLine("removed %s, left by a filter that was killed", entry.path().c_str());
        }
        close(fd);
    }
}

}  // namespace qn::rastertoqx
