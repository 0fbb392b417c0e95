// The line functions of every text-file reader (resource, function-list and
// paper-information files).
#include <cstdio>
#include <cstring>

#include "src_header/SettingsAssert.h"
#include "src_header/qnfiletool.h"

namespace qn {

// One line of at most size - 1 bytes, like fgets: a longer line comes in
// pieces, each handled as a line of its own. The line end is cut: the line
// feed, and a carriage return just before it or before the end of the file,
// so that a file saved with CR LF line ends (as editors of other systems
// write them) keeps its settings. A carriage return inside a line stays.
// Text after a NUL byte of the line is not seen.
char* ReadLine(char* buf, int size, std::FILE* file) {
    QN_ASSERT(buf != nullptr && size > 0 && file != nullptr);
    if (std::fgets(buf, size, file) == nullptr) {
        return nullptr;
    }
    char* pLineFeed = std::strchr(buf, '\n');
    char* pEnd = pLineFeed != nullptr ? pLineFeed : buf + std::strlen(buf);
    const bool bLineEnd = pLineFeed != nullptr || std::feof(file) != 0;
    if (bLineEnd && pEnd > buf && pEnd[-1] == '\r') {
        --pEnd;
    }
    *pEnd = '\0';
    return buf;
}

// Removes every space and tab, wherever it stands.
char* DeleteBlanks(char* line) {
    char* pOut = line;
    for (const char* pIn = line; *pIn != '\0'; ++pIn) {
        if (*pIn != ' ' && *pIn != '\t') {
            *pOut++ = *pIn;
        }
    }
    *pOut = '\0';
    return line;
}

// Splits "key=value" at the first "=": -2 without "=", else the index of the
// item with that key (-1 for no item); the value goes to pszValueOut.
int SplitKeyValue(char* line, char* pszValueOut) {
    QN_ASSERT(line != nullptr && pszValueOut != nullptr);
    const char* pEquals = std::strchr(line, '=');
    if (pEquals == nullptr) {
        return -2;
    }
    std::snprintf(pszValueOut, kLineSize, "%s", pEquals + 1);
    const std::size_t keyLength = static_cast<std::size_t>(pEquals - line);
    const RcInfo* pRcInfo = GetRcInfo();
    for (int i = 0; i < pRcInfo->nItemCount && i < kItemCount; ++i) {
        const char* pszKey = pRcInfo->pItems[i].pszKey;
        if (std::strlen(pszKey) == keyLength && std::memcmp(pszKey, line, keyLength) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace qn
