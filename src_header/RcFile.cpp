// The resource file: a header "[printer name]" and one "key=value" line per
// setting item. Read by both programs, written by inkconfig.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "family/FamilyLookups.h"
#include "src_header/SettingsAssert.h"
#include "src_header/SettingsPrivate.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

constexpr int kFormatError = ERR_PRINTER_NAME;

// Header line "[name]": the name runs up to the first "]" or the line's end.
// An empty name ("[]" as well as "[") is a format error, like a name too long
// for the record: a file that names no printer is not one inkconfig wrote.
int TakeHeader(const char* line, RcInfo* pRcInfo) {
    const char* pszName = line + 1;
    const char* pClose = std::strchr(pszName, ']');
    const std::size_t length =
        pClose != nullptr ? static_cast<std::size_t>(pClose - pszName) : std::strlen(pszName);
    if (length == 0 || length >= sizeof pRcInfo->szPrinterName) {
        return kFormatError;
    }
    std::memcpy(pRcInfo->szPrinterName, pszName, length);
    pRcInfo->szPrinterName[length] = '\0';
    return ERR_NONE;
}

// A setting line after the header; unknown keys and unknown values are ignored.
void TakeSetting(char* line, RcInfo* pRcInfo) {
    char szValue[kLineSize];
    const int nParam = SplitKeyValue(line, szValue);
    if (nParam < 0 || nParam > kParamLanguage) {
        return;
    }
    if (GetParamType(nParam, pRcInfo) == kKindNumerical) {
        SetNumericalParam(nParam, szValue, pRcInfo, 0);
    } else {
        SetSelectionParam(nParam, szValue, pRcInfo, 0);
    }
}

// Reads lines until the end or the first format error.
int ReadRcLines(std::FILE* file, RcInfo* pRcInfo) {
    char line[kLineSize];
    bool bHeaderSeen = false;
    while (ReadLine(line, kLineSize, file) != nullptr) {
        DeleteBlanks(line);
        if (line[0] == '\0' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            if (bHeaderSeen || TakeHeader(line, pRcInfo) != ERR_NONE) {
                return kFormatError;
            }
            bHeaderSeen = true;
            continue;
        }
        if (!bHeaderSeen) {
            return kFormatError;
        }
        TakeSetting(line, pRcInfo);
    }
    return ERR_NONE;
}

// The model of the printer name: first row whose display name occurs in it.
void MatchModel(RcInfo* pRcInfo) {
    if (const ModelRow* pRow = FindModelInPrinterName(pRcInfo->szPrinterName)) {
        std::snprintf(pRcInfo->szModel, sizeof pRcInfo->szModel, "%s", pRow->pszDirName);
    }
}

// Opens the file for writing, truncated or created, with exactly the given
// permission bits (whatever the umask) before the first byte is written, so
// that it is never open to more users than it will be.
std::FILE* CreateForWriting(const char* path, unsigned nMode) {
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    // Only a regular file gets the mode: a device named as the path keeps its own.
    struct stat info {};
    const bool bRegular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool bModeSet = !bRegular || fchmod(fd, static_cast<mode_t>(nMode & 0777u)) == 0;
    std::FILE* file = bModeSet ? fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

}  // namespace

int LoadRcFile(const char* path, RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        return ReportError(ERR_OPEN_FILE, path);
    }
    int result = ReadRcLines(file, pRcInfo);
    // A read error is no end of file: inkconfig would otherwise rewrite the
    // file from a half-read record and lose the settings it did not reach.
    const bool bReadFailed = result == ERR_NONE && std::ferror(file) != 0;
    std::fclose(file);
    if (bReadFailed) {
        return ReportError(ERR_OPEN_FILE, path);
    }
    MatchModel(pRcInfo);
    if (result != ERR_NONE) {
        ReportError(result, nullptr);
    }
    return result;
}

void WriteRcItem(std::FILE* file, int nParam, const RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    if (nParam < 0 || nParam > kParamLanguage || nParam >= pRcInfo->nItemCount) {
        return;
    }
    const ParamItem& item = pRcInfo->pItems[nParam];
    if (GetParamType(nParam, pRcInfo) == kKindNumerical) {
        std::fprintf(file, "%s=%d\n", item.pszKey, item.nValue);
        return;
    }
    QN_ASSERT(item.nIndex >= 0 && item.nIndex < item.nCount);
    if (nParam == kParamResolution) {
        std::fprintf(file, "%s=%d\n", "Resolution",
                     family::PageDpiOfInner(item.pnInner[item.nIndex]));
    }
    std::fprintf(file, "%s=%s\n", item.pszKey, item.ppszValue[item.nIndex]);
}

namespace {

// Writes the record into the open file and closes it; false when a write,
// the flush or the close failed (errno tells why). With bDurable the data
// reaches the disk before the file is closed, so that a rename that follows
// can never publish a file whose bytes were lost.
bool WriteRecord(std::FILE* file, const RcInfo* pRcInfo, bool bDurable) {
    std::fprintf(file, "[%s]\n", pRcInfo->szPrinterName);
    for (int nParam = 0; nParam < pRcInfo->nItemCount; ++nParam) {
        WriteRcItem(file, nParam, pRcInfo);
    }
    const bool bWritten =
        std::fflush(file) == 0 && std::ferror(file) == 0 && (!bDurable || fsync(fileno(file)) == 0);
    const int nErrno = errno;
    const bool bClosed = std::fclose(file) == 0;
    if (bClosed) errno = nErrno;
    return bWritten && bClosed;
}

// A failure on the way to the new resource file: the line of error 1 with
// the resource file's path, then what the system said about the file that
// failed. Result 1.
int ReportReplaceFault(const char* pszRcPath, const std::string& failedPath, int nErrno) {
    ReportError(ERR_OPEN_FILE, pszRcPath);
    std::fprintf(stderr, "Error: %s :%s !!\n", failedPath.c_str(), std::strerror(nErrno));
    return ERR_OPEN_FILE;
}

// Something that is no file of inkconfig's stands where the new file goes.
int RefuseNewPath(const std::string& newPath, const char* pszWhat) {
    std::fprintf(stderr, "Error: %s :%s, nothing changed !!\n", newPath.c_str(), pszWhat);
    return ERR_OPEN_FILE;
}

// Opens "<path>.new" for the new contents, made by this run with exactly the
// given mode. A plain file of that name is a leftover of a run that died and
// is removed first (removing a name never follows a link); a link, or
// anything else that is not a plain file, was put there by someone else, and
// writing through it would land in its target: refused. The file is then
// created exclusively and without following links, so that a name planted in
// the meantime is refused too.
int OpenNewRcFile(const char* path, const std::string& newPath, unsigned nMode, std::FILE** out) {
    struct stat info {};
    if (lstat(newPath.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return RefuseNewPath(newPath, "is a symbolic link");
        if (!S_ISREG(info.st_mode)) return RefuseNewPath(newPath, "is not a regular file");
        if (unlink(newPath.c_str()) != 0) return ReportReplaceFault(path, newPath, errno);
    } else if (errno != ENOENT) {
        return ReportReplaceFault(path, newPath, errno);
    }
    const int fd =
        open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) return RefuseNewPath(newPath, "is a symbolic link");
        return ReportReplaceFault(path, newPath, errno);
    }
    *out = fchmod(fd, static_cast<mode_t>(nMode & 0777u)) == 0 ? fdopen(fd, "w") : nullptr;
    if (*out == nullptr) {
        const int nErrno = errno;
        close(fd);
        unlink(newPath.c_str());
        return ReportReplaceFault(path, newPath, nErrno);
    }
    return ERR_NONE;
}

}  // namespace

// Writes the record. A failed write or close (a full disk) is reported like a
// file that cannot be opened, so that inkconfig puts the previous file back.
int WriteRcFile(const char* path, RcInfo* pRcInfo, unsigned nMode) {
    QN_ASSERT(pRcInfo != nullptr);
    std::FILE* file = CreateForWriting(path, nMode);
    if (file == nullptr || !WriteRecord(file, pRcInfo, false)) {
        return ReportError(ERR_OPEN_FILE, path);
    }
    return ERR_NONE;
}

// The new file is written complete under a name of its own and then renamed
// over the old one, which the kernel does in one step: a job that opens the
// resource file at any moment reads the old settings or the new ones, never a
// missing or half-written file.
int ReplaceWithRcFile(const char* path, RcInfo* pRcInfo, unsigned nMode) {
    QN_ASSERT(pRcInfo != nullptr && path != nullptr);
    const std::string newPath = std::string(path) + ".new";
    std::FILE* file = nullptr;
    if (const int result = OpenNewRcFile(path, newPath, nMode, &file); result != ERR_NONE) {
        return result;
    }
    int result = ERR_NONE;
    if (!WriteRecord(file, pRcInfo, true)) {
        result = ReportReplaceFault(path, newPath, errno);
    } else if (std::rename(newPath.c_str(), path) != 0) {
        result = ReportReplaceFault(path, path, errno);
    }
    if (result != ERR_NONE) {
        unlink(newPath.c_str());
    }
    return result;
}

}  // namespace qn
