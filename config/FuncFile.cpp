// The function-list file: which values of each selection item the model
// offers and the ranges of its numerical items. Only lines inside a
// "[SelectionItem]" section count; malformed lines are skipped silently.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/InkConfig.h"
#include "src_header/SettingsAssert.h"

namespace qn {
namespace {

constexpr char kSelectionSection[] = "[SelectionItem]";

// A bound as the record stores it. One beyond what a 16-bit item can hold
// stands for the end of what it can hold: cut to its low 16 bits it would
// land anywhere (1~70000 would allow 4464 copies at most, 0~40000 none).
std::int16_t Bound16(long value) {
    return static_cast<std::int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

long ToNumber(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// One key=value line of the section.
void TakeFunctionLine(char* line, RcInfo* pRcInfo) {
    char szValue[kLineSize];
    const int nParam = SplitKeyValue(line, szValue);
    switch (GetParamType(nParam, pRcInfo)) {
        case kKindNumerical:
            EntrySelectRange(nParam, szValue, pRcInfo, kKindNumerical);
            break;
        case kKindSelection:
            EntrySelectList(nParam, szValue, pRcInfo);
            break;
        default:  // Language, unknown keys, lines without "="
            break;
    }
}

}  // namespace

int LoadFuncFile(const char* path, RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        return ReportError(ERR_OPEN_FILE, path);
    }
    DebugTrace("LoadFuncFile: file(%s)\n", path);
    char line[kLineSize];
    bool bInSection = false;
    while (ReadLine(line, kLineSize, file) != nullptr) {
        DeleteBlanks(line);
        if (line[0] == '\0' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            bInSection = false;
        }
        if (!bInSection) {
            if (std::strcmp(line, kSelectionSection) == 0) {
                bInSection = true;
                DebugTrace("Section OK :%s\n", line);
            }
            continue;
        }
        TakeFunctionLine(line, pRcInfo);
    }
    // A file that could not be read to its end is no complete list of permissions.
    const bool bReadFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (bReadFailed) {
        return ReportError(ERR_OPEN_FILE, path);
    }
    return ERR_NONE;
}

int EnableSelectValue(const char* pszName, ParamItem* pParam) {
    QN_ASSERT(pParam != nullptr);
    if (pParam->nCount <= 0 || pParam->ppszValue == nullptr || pszName == nullptr) {
        return 0;
    }
    for (int i = 0; i < pParam->nCount; ++i) {
        if (std::strcmp(pParam->ppszValue[i], pszName) == 0) {
            pParam->bEnable[static_cast<std::size_t>(i)] = 1;
            return 1;
        }
    }
    return 0;
}

// "{name,name,...}": the elements are the pieces between the "{", each ","
// and the first "}" after the last ",". Without that "}" the last piece is
// not taken and the result is -1.
int EntrySelectList(int nParam, const char* pszList, RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    QN_ASSERT(nParam >= 0 && nParam < pRcInfo->nItemCount);
    if (pszList == nullptr || pszList[0] != '{') {
        return -1;
    }
    ParamItem* pParam = &pRcInfo->pItems[nParam];
    bool bFound = false;
    const char* pElement = pszList + 1;
    for (;;) {
        const char* pEnd = std::strchr(pElement, ',');
        const bool bLast = pEnd == nullptr;
        if (bLast) {
            pEnd = std::strchr(pElement, '}');
            if (pEnd == nullptr) {
                return -1;
            }
        }
        const std::string element(pElement, pEnd);
        if (EnableSelectValue(element.c_str(), pParam) == 1) {
            bFound = true;
        }
        if (bLast) {
            return bFound ? 0 : -1;
        }
        pElement = pEnd + 1;
    }
}

// {"lower~upper"}: bounds in either order; anything after the closing double
// quote is ignored. A malformed range leaves the item's range as it was.
int EntrySelectRange(int nParam, const char* pszRange, RcInfo* pRcInfo, int nType) {
    QN_ASSERT(pRcInfo != nullptr);
    QN_ASSERT(nParam >= 0 && nParam < pRcInfo->nItemCount);
    static_cast<void>(nType);
    DebugTrace("EntrySelectRange: index(%d) param(%s)\n", nParam,
               pszRange != nullptr ? pszRange : "");
    if (pszRange == nullptr || pszRange[0] != '{') {
        return -1;
    }
    const char* pTilde = std::strchr(pszRange + 1, '~');
    const char* pClose = pTilde != nullptr ? std::strchr(pTilde + 1, '"') : nullptr;
    if (pszRange[1] != '"' || pTilde == nullptr || pClose == nullptr) {
        DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n", pszRange[1],
                   pTilde != nullptr ? static_cast<int>(pTilde - pszRange) : -1,
                   pClose != nullptr ? static_cast<int>(pClose - pszRange) : -1);
        return -1;
    }
    const std::string lower(pszRange + 2, pTilde);
    const std::string upper(pTilde + 1, pClose);
    DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", lower.c_str(), upper.c_str());
    const long a = ToNumber(lower);
    const long b = ToNumber(upper);
    ParamItem& item = pRcInfo->pItems[nParam];
    item.nMin = Bound16(a < b ? a : b);
    item.nMax = Bound16(a < b ? b : a);
    return 0;
}

}  // namespace qn
