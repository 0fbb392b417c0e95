// inkconfig: the settings tool of one printer model. It finds its model from
// the name it was started under, loads the model's function-list and resource
// files, and prints the usage text or applies option pairs and rewrites the
// resource file.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "src_header/qnfiletool.h"

namespace qn {

// "<root>/<dir>/inf/qn<dir>func" and "<root>/<dir>/inf/qn<dir>rc".
std::string BuildFuncPath(std::string_view dirName);
std::string BuildRcPath(std::string_view dirName);

// Function-list file: permitted values and numerical ranges of the model.
int LoadFuncFile(const char* path, RcInfo* pRcInfo);
int EntrySelectList(int nParam, const char* pszList, RcInfo* pRcInfo);
int EnableSelectValue(const char* pszName, ParamItem* pParam);
int EntrySelectRange(int nParam, const char* pszRange, RcInfo* pRcInfo, int nType);

// Applies the option pairs argv[1], argv[2], ...; 0 or the reported error code.
int ApplyCommandParameters(int argc, const char* const* argv, RcInfo* pRcInfo);

// Lock on a resource file, held by every inkconfig run that reads it (shared)
// or changes it (exclusive) until it is released: see RcLock.cpp.
inline constexpr char kRcLockSuffix[] = ".lock";
inline constexpr std::chrono::seconds kRcLockWait{5};
enum class RcLockKind { Shared, Exclusive };
class RcFileLock {
  public:
    RcFileLock() = default;
    ~RcFileLock();
    RcFileLock(const RcFileLock&) = delete;
    RcFileLock& operator=(const RcFileLock&) = delete;

    // Waits up to kRcLockWait for the lock on "<rc path>.lock"; 0, or 1
    // after a message. A lock file this run may not create (no write access
    // to the directory) is no error: the run goes on without the lock. A
    // symbolic link or anything but a plain file under the lock's name is
    // refused, and nothing is opened through it.
    int Acquire(const char* pszRcPath, RcLockKind kind);
    void Release();

  private:
    int fd_ = -1;
};

// Keeps the resource file under a second name ".old", writes the new one
// with the old one's mode and renames it into place, then drops the second
// name. A failed write leaves the old file where it was. The result is the
// exit status.
int ReplaceRcFile(const char* pszRcPath, RcInfo* pRcInfo);

// The usage text with the option list when bList is 1; result 0.
int PrintUsage(const char* progname, std::FILE* stream, const char* name, int bList);

// The whole program; the result is its exit status.
int RunInkConfig(int argc, const char* const* argv);

}  // namespace qn
