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
#include <string>

#include "config/InkConfig.h"

namespace qn {
namespace {

// Gives the resource file its second name, replacing a stale file of that name.
bool KeepOldFile(const char* pszRcPath, const std::string& oldPath) {
    if (unlink(oldPath.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return link(pszRcPath, oldPath.c_str()) == 0;
}

}  // namespace

int ReplaceRcFile(const char* pszRcPath, RcInfo* pRcInfo) {
    const std::string oldPath = std::string(pszRcPath) + ".old";
    struct stat info {};
    const unsigned nMode = stat(pszRcPath, &info) == 0 ? info.st_mode & 0777u : kRcFileMode;
    if (!KeepOldFile(pszRcPath, oldPath)) {
        return ReportError(ERR_OPEN_FILE, oldPath.c_str());
    }
    const int result = ReplaceWithRcFile(pszRcPath, pRcInfo, nMode);
    std::remove(oldPath.c_str());
    return result;
}

}  // namespace qn
