// Replacing the resource file: the old file is moved aside first, so that a
// failed write can put it back and the file on disk is never lost. The new
// file gets the old one's permission bits: whoever may change the settings of
// every job of the model stays the same.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "config/InkConfig.h"

namespace qn {

int ReplaceRcFile(const char* pszRcPath, RcInfo* pRcInfo) {
    const std::string oldPath = std::string(pszRcPath) + ".old";
    struct stat info {};
    const unsigned nMode = stat(pszRcPath, &info) == 0 ? info.st_mode & 0777u : kRcFileMode;
    if (std::rename(pszRcPath, oldPath.c_str()) != 0) {
        return ReportError(ERR_OPEN_FILE, oldPath.c_str());
    }
    const int result = WriteRcFile(pszRcPath, pRcInfo, nMode);
    if (result != ERR_NONE) {
        std::rename(oldPath.c_str(), pszRcPath);
    } else {
        std::remove(oldPath.c_str());
    }
    return result;
}

}  // namespace qn
