// Replacing the resource file: the old file is moved aside first, so that a
// failed write can put it back and the file on disk is never lost.
#include <cstdio>
#include <string>

#include "config/InkConfig.h"

namespace qn {

int ReplaceRcFile(const char* pszRcPath, RcInfo* pRcInfo) {
    const std::string oldPath = std::string(pszRcPath) + ".old";
    if (std::rename(pszRcPath, oldPath.c_str()) != 0) {
        return ReportError(ERR_OPEN_FILE, oldPath.c_str());
    }
    const int result = WriteRcFile(pszRcPath, pRcInfo);
    if (result != ERR_NONE) {
        std::rename(oldPath.c_str(), pszRcPath);
    } else {
        std::remove(oldPath.c_str());
    }
    return result;
}

}  // namespace qn
