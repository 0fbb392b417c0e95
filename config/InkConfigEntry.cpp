// The entry of inkconfig: model from the program name, the two files, then
// the usage text or the option pairs and the rewrite of the resource file.
#include <cstdio>
#include <string>

#include "config/InkConfig.h"

namespace qn {
namespace {

void CopyName(char (&dst)[kNameSize], const char* src) {
    std::snprintf(dst, sizeof dst, "%s", src);
}

// The usage text goes to standard output; a write that did not arrive (a full
// disk, a closed pipe) is a failure, not a success.
int PrintUsageToStdout(const char* progname, const RcInfo* pRcInfo) {
    PrintUsage(progname, stdout, pRcInfo->szPrinterName, 1);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("Error: cannot write standard output !!\n", stderr);
        return ERR_OPEN_FILE;
    }
    return ERR_NONE;
}

}  // namespace

int RunInkConfig(int argc, const char* const* argv) {
    RcInfo* pRcInfo = GetRcInfo();
    const char* progname = argc > 0 && argv[0] != nullptr ? argv[0] : "";

    const ModelRow* pModel = FindModelInProgramName(progname);
    if (pModel == nullptr) {
        std::fputs("No printer!\n", stdout);  // exactly so, on standard output
        return 1;
    }
    CopyName(pRcInfo->szModel, pModel->pszDirName);
    CopyName(pRcInfo->szPrinterName, pModel->pszDirName);

    // Both files are loaded before the arguments are looked at.
    const std::string funcPath = BuildFuncPath(pModel->pszDirName);
    if (const int result = LoadFuncFile(funcPath.c_str(), pRcInfo); result != ERR_NONE) {
        return result;
    }
    // The resource file is read and, for a change, replaced under its lock,
    // so that runs side by side take turns instead of losing each other's
    // settings. A command line of the wrong shape changes nothing.
    const int nArgs = argc - 1;
    const bool bListing = nArgs <= 0;
    const bool bChanging = nArgs >= 2 && nArgs % 2 == 0;
    const std::string rcPath = BuildRcPath(pModel->pszDirName);
    RcFileLock lock;
    if (bListing || bChanging) {
        const RcLockKind kind = bChanging ? RcLockKind::Exclusive : RcLockKind::Shared;
        if (const int result = lock.Acquire(rcPath.c_str(), kind); result != ERR_NONE) {
            return result;
        }
    }
    if (const int result = LoadRcFile(rcPath.c_str(), pRcInfo); result != ERR_NONE) {
        return result;
    }

    if (bListing) {
        lock.Release();  // a reader of the listing that stalls holds up no change
        return PrintUsageToStdout(progname, pRcInfo);
    }
    if (!bChanging) {
        return ReportError(ERR_INVALID_OPTION, nullptr);
    }
    if (const int result = ApplyCommandParameters(argc, argv, pRcInfo); result != ERR_NONE) {
        return result;
    }
    return ReplaceRcFile(rcPath.c_str(), pRcInfo);
}

}  // namespace qn
