// Reading and changing setting items by index, key, option and value name.
// Changing operations return 0 (done), -1 (name not found, or an item that
// cannot be set this way), -2 (value not permitted) or -3 (number outside the
// item's range).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src_header/SettingsAssert.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// The kind of an item is fixed by its index.
constexpr std::array<int, kItemCount> kKindByIndex = {
    kKindSelection, kKindSelection, kKindSelection, kKindSelection, kKindSelection, kKindSelection,
    kKindSelection, kKindNumerical, kKindSelection, kKindSelection, kKindSelection, kKindSelection,
    kKindSelection, kKindSelection, kKindSelection, kKindNumerical, kKindNumerical, kKindNumerical,
    kKindNumerical, kKindNumerical, kKindLanguage};
static_assert(kKindByIndex[kParamCopies] == kKindNumerical);
static_assert(kKindByIndex[kParamBlueKey] == kKindNumerical);
static_assert(kKindByIndex[kParamLanguage] == kKindLanguage);

// The item at a valid index; any other index is a programming error.
ParamItem& ItemAt(int nParam, const RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    QN_ASSERT(nParam >= 0 && nParam < pRcInfo->nItemCount && nParam < kItemCount);
    return pRcInfo->pItems[nParam];
}

// Low 16 bits of a converted number, as the record stores it.
std::int16_t Low16(long value) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu));
}

bool SameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

int GetParamType(int nParam, const RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    if (nParam < 0 || nParam >= pRcInfo->nItemCount || nParam > kParamLanguage) {
        return kKindInvalid;
    }
    return kKindByIndex[static_cast<std::size_t>(nParam)];
}

int GetPjpInnerValue(int nParam, const RcInfo* pRcInfo) {
    const ParamItem& item = ItemAt(nParam, pRcInfo);
    if (item.nIndex < 0) {
        DebugTrace("ID(%d) index(%d)\n", nParam, item.nIndex);
    }
    QN_ASSERT(item.nIndex >= 0);
    QN_ASSERT(item.nIndex < item.nCount);
    return item.pnInner[item.nIndex];
}

const char* GetParamValueName(const char* pszKey, const RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    for (int i = 0; i < pRcInfo->nItemCount && i < kItemCount; ++i) {
        const ParamItem& item = pRcInfo->pItems[i];
        if (SameText(item.pszKey, pszKey)) {
            if (item.nIndex < 0 || item.nIndex >= item.nCount) {
                return nullptr;
            }
            return item.ppszValue[item.nIndex];
        }
    }
    return nullptr;
}

int SetNumericalParam(int nParam, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
    ParamItem& item = ItemAt(nParam, pRcInfo);
    QN_ASSERT(pszValue != nullptr);
    // An overflowing text saturates like strtol and so falls outside any range.
    const long value = std::strtol(pszValue, nullptr, 10);
    int nResult = 0;
    if (bCheck != 0 && (value < item.nMin || value > item.nMax)) {
        nResult = -3;
    } else {
        item.nValue = Low16(value);
    }
    DebugTrace("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n",
               bCheck, nParam, static_cast<int>(value), item.nMin, item.nMax, nResult);
    return nResult;
}

int SetSelectionParam(int nParam, const char* pszName, RcInfo* pRcInfo, int bCheck) {
    ParamItem& item = ItemAt(nParam, pRcInfo);
    if (item.nCount <= 0) {
        return -1;
    }
    for (int i = 0; i < item.nCount; ++i) {
        if (!SameText(item.ppszValue[i], pszName)) {
            continue;
        }
        if (bCheck != 0 && item.bEnable[static_cast<std::size_t>(i)] != 1) {
            item.nIndex = -1;
            return -2;
        }
        item.nIndex = static_cast<std::int16_t>(i);
        return 0;
    }
    return -1;
}

int SetCheckedSelectionParam(int nParam, const char* pszName, RcInfo* pRcInfo) {
    return SetSelectionParam(nParam, pszName, pRcInfo, 1);
}

int FindParamByOption(const char* pszOption) {
    const RcInfo* pRcInfo = GetRcInfo();
    for (int i = 0; i < pRcInfo->nItemCount && i < kItemCount; ++i) {
        if (SameText(pRcInfo->pItems[i].pszOption, pszOption)) {
            return i;
        }
    }
    return -1;
}

}  // namespace qn
