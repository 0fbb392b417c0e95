// Replacing the resource file. The old file stays in place under its own name
// until the new one, complete, is renamed over it, so a job that starts while
// the settings change reads either the old or the new settings. A second name
// ".old" keeps the old file for the length of the change. The new file gets
// the old one's permission bits: whoever may change the settings of every job
// of the model stays the same.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/InkConfig.h"

namespace qn {
namespace {

// Gives the resource file its second name, replacing a stale file of that
// name; false with errno set when either step failed.
bool KeepOldFile(const char* pszRcPath, const std::string& oldPath) {
    if (unlink(oldPath.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return link(pszRcPath, oldPath.c_str()) == 0;
}

// The second name could not be made: the line of error 1 with its path,
// then the system's reason. Without write access to the model's directory
// (a user other than root, as installed) the line names the directory and
// what a change needs.
int ReportCannotKeepOld(const std::string& oldPath, int nErrno) {
    ReportError(ERR_OPEN_FILE, oldPath.c_str());
    if (nErrno == EACCES || nErrno == EPERM) {
        const std::string dir = oldPath.substr(0, oldPath.find_last_of('/'));
        std::fprintf(stderr,
                     "Error: %s :%s: changing the settings needs write access to this directory "
                     "(root, as installed) !!\n",
                     dir.c_str(), std::strerror(nErrno));
    } else {
        std::fprintf(stderr, "Error: %s :%s !!\n", oldPath.c_str(), std::strerror(nErrno));
    }
    return ERR_OPEN_FILE;
}

}  // namespace

int ReplaceRcFile(const char* pszRcPath, RcInfo* pRcInfo) {
    const std::string oldPath = std::string(pszRcPath) + ".old";
    struct stat info {};
    const unsigned nMode = stat(pszRcPath, &info) == 0 ? info.st_mode & 0777u : kRcFileMode;
    if (!KeepOldFile(pszRcPath, oldPath)) {
        return ReportCannotKeepOld(oldPath, errno);
    }
    const int result = ReplaceWithRcFile(pszRcPath, pRcInfo, nMode);
    std::remove(oldPath.c_str());
    return result;
}

}  // namespace qn
