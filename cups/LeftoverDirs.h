// The job directories of filters that were killed. A running filter holds a
// lock on a file in its directory; the kernel lets go of it when the process
// ends, however it ends. The next filter to start removes every such
// directory of the same user whose lock nobody holds: a filter killed with
// SIGKILL cannot remove its own (with the copy of a collated job in it).
#pragma once

#include <string>

namespace qn::rastertoqx {

// The lock of one job directory, held for the object's life.
class JobDirLock {
  public:
    JobDirLock() = default;
    ~JobDirLock();
    JobDirLock(const JobDirLock&) = delete;
    JobDirLock& operator=(const JobDirLock&) = delete;

    // Takes the lock of `sDir` ("<sDir>/.lock"). False with a reason.
    bool Take(const std::string& sDir, std::string* reason);

  private:
    int fd_ = -1;
};

// Removes the directories "<sParent>/<sPrefix>-XXXXXX" of this user whose
// lock no process holds. Directories without a lock file are left alone
// (one that is being made, or one of another program).
void RemoveLeftoverDirs(const std::string& sParent, const std::string& sPrefix);

}  // namespace qn::rastertoqx
