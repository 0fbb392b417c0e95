// A model's function list and the family's paper information, made from the
// family table and the settings library's item table.
#include "data/gen/ModelFiles.h"

#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"

namespace qn::data {
namespace {

// The values a model offers of a selection item: PaperSource follows its
// trays, every other item offers all its values.
std::string OfferedValues(const family::Model& model, int nParam, const ParamItem& item) {
    std::string values;
    auto add = [&](const char* name) {
        if (!values.empty()) values += ",";
        values += name;
    };
    if (nParam == kParamPaperSource) {
        for (const family::Tray& tray : family::OfferedTrays(model)) add(tray.pszName);
    } else {
        for (int v = 0; v < item.nCount; ++v) add(item.ppszValue[v]);
    }
    return values;
}

}  // namespace

bool FunctionList(const family::Model& model, std::string* text, std::string* error) {
    ResetRcInfo();
    const RcInfo* rc = GetRcInfo();
    *text = "# " + std::string(family::kMake) + " " + model.pszDisplayName +
            ": the settings this model offers.\n[SelectionItem]\n";
    for (int i = 0; i < rc->nItemCount; ++i) {
        const ParamItem& item = rc->pItems[i];
        if (item.pszOption == nullptr) continue;  // Language: not set from the command line
        if (GetParamType(i, rc) == kKindNumerical) {
            const family::NumberRange* range = family::FindNumberRange(item.pszKey);
            if (range == nullptr) {
                *error = std::string("the family table gives ") + item.pszKey + " no range";
                return false;
            }
            *text += std::string(item.pszKey) + "={\"" + std::to_string(range->nMin) + "~" +
                     std::to_string(range->nMax) + "\"}\n";
            continue;
        }
        const std::string values = OfferedValues(model, i, item);
        if (!values.empty()) *text += std::string(item.pszKey) + "={" + values + "}\n";
    }
    return true;
}

std::string PaperInformation() {
    std::string text;
    for (const family::Paper* paper : family::kOfferedPapers) {
        text += std::string(paper->pszName) + ":" + paper->pszDescription + "\t" +
                std::to_string(family::PrintableWidthDots(*paper)) + "\t" +
                std::to_string(family::PrintableHeightDots(*paper)) + "\n";
    }
    return text;
}

}  // namespace qn::data
