// Applying the command line's option pairs to the settings record, each
// checked against the model's permissions and ranges.
#include <string>

#include "config/InkConfig.h"
#include "family/FamilyLookups.h"
#include "src_header/SettingsAssert.h"

namespace qn {
namespace {

// Result of one pair: 0, -1 (unknown option or value, or not offered),
// -2 (not permitted), -3 (out of range).
int ApplyPair(int nParam, const char* pszSetting, RcInfo* pRcInfo) {
    if (nParam < 0) {
        return -1;
    }
    switch (GetParamType(nParam, pRcInfo)) {
        case kKindNumerical:
            return SetNumericalParam(nParam, pszSetting, pRcInfo, 1);
        case kKindSelection:
            // Only a model with a choice of trays offers a paper source.
            if (nParam == kParamPaperSource && !family::OffersPaperSource(pRcInfo->szModel)) {
                return -1;
            }
            return SetCheckedSelectionParam(nParam, pszSetting, pRcInfo);
        default:
            return -1;
    }
}

int ErrorCodeOf(int nResult) {
    switch (nResult) {
        case -2:
            return ERR_PROHIBITED;
        case -3:
            return ERR_OUT_OF_RANGE;
        default:
            return ERR_INVALID_OPTION;
    }
}

}  // namespace

int ApplyCommandParameters(int argc, const char* const* argv, RcInfo* pRcInfo) {
    QN_ASSERT(pRcInfo != nullptr);
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* pszOption = argv[i];
        const char* pszSetting = argv[i + 1];
        const int nParam = FindParamByOption(pszOption);
        const int nRet = ApplyPair(nParam, pszSetting, pRcInfo);
        DebugTrace("ApplyCommandParameters: index(%d) nRet(%d)\n", nParam, nRet);
        if (nRet != 0) {
            const std::string pair = std::string(pszOption) + " " + pszSetting;
            return ReportError(ErrorCodeOf(nRet), pair.c_str());
        }
    }
    return ERR_NONE;
}

}  // namespace qn
