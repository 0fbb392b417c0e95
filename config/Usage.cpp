// The usage text: the model's file paths and, on request, every option with
// its values and labels (whatever the function-list file permits).
#include "config/InkConfig.h"
#include "family/FamilyLookups.h"

namespace qn {
namespace {

void PrintOptionList(std::FILE* stream, const char* pszDirName) {
    const RcInfo* pRcInfo = GetRcInfo();
    for (int i = 0; i < pRcInfo->nItemCount; ++i) {
        const ParamItem& item = pRcInfo->pItems[i];
        if (item.pszOption == nullptr) {
            continue;
        }
        // -feed only for a model with a choice of trays.
        if (i == kParamPaperSource && !family::OffersPaperSource(pszDirName)) {
            continue;
        }
        std::fprintf(stream, " %-6s : %s\n", item.pszOption, item.pszKey);
        if (item.nCount <= 0) {
            std::fputs("   numerical value\n", stream);
            continue;
        }
        for (int v = 0; v < item.nCount; ++v) {
            std::fprintf(stream, "   %-9s : %s\n", item.ppszValue[v], item.ppszLabel[v]);
        }
    }
}

}  // namespace

int PrintUsage(const char* progname, std::FILE* stream, const char* name, int bList) {
    // A printer name that is not exactly a display name stands for itself.
    const ModelRow* pRow = FindModelByDisplayName(name);
    const char* pszDirName = pRow != nullptr ? pRow->pszDirName : name;
    std::fprintf(stream, "function list : %s\n", BuildFuncPath(pszDirName).c_str());
    std::fprintf(stream, "resource file : %s\n", BuildRcPath(pszDirName).c_str());
    std::fputs("\n", stream);
    std::fprintf(stream, "Usage on %s:\n", name);
    std::fprintf(stream, "%s <[option command] [setting]>...\n", progname);
    if (bList == 1) {
        PrintOptionList(stream, pszDirName);
    }
    return 0;
}

}  // namespace qn
