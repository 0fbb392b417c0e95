// The model table: display name and directory name of every model of the
// family table, ended by a row of nulls at which every scan stops.
#include <cstring>

#include "family/Family.h"
#include "src_header/SettingsPrivate.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// The family's models in their order, then the row of nulls.
consteval std::array<ModelRow, kModelCount + 1> FamilyModelTable() {
    std::array<ModelRow, kModelCount + 1> rows{};
    for (std::size_t i = 0; i < family::kModels.size(); ++i)
        rows[i] = {family::kModels[i].pszDisplayName, family::kModels[i].pszDirName};
    rows[kModelCount] = {nullptr, nullptr};
    return rows;
}

// First row (in table order) for which `matches` holds.
template <typename Predicate>
const ModelRow* FirstModel(Predicate matches) {
    for (const ModelRow& row : ModelTable) {
        // Tested before the predicate runs, because strcmp and strstr must not be given the null
        // names of the last row.
        if (row.pszDisplayName == nullptr) {
            break;
        }
        if (matches(row)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

const std::array<ModelRow, kModelCount + 1> ModelTable = FamilyModelTable();

// Needs the whole name, letter case included. The returned row belongs to the table and must not
// be freed.
const ModelRow* FindModelByDisplayName(const char* pszName) {
    if (pszName == nullptr) {
        return nullptr;
    }
    return FirstModel(
        [&](const ModelRow& row) { return std::strcmp(row.pszDisplayName, pszName) == 0; });
}

// Finds a display name anywhere in the text: "Office QX121 left" gives the QX121 row.
const ModelRow* FindModelInPrinterName(const char* pszPrinterName) {
    if (pszPrinterName == nullptr) {
        return nullptr;
    }
    return FirstModel([&](const ModelRow& row) {
        return std::strstr(pszPrinterName, row.pszDisplayName) != nullptr;
    });
}

// Searches for the lower-case directory name, so "print-qx121" matches and "print-QX121" does not.
const ModelRow* FindModelInProgramName(const char* pszProgramName) {
    if (pszProgramName == nullptr) {
        return nullptr;
    }
    return FirstModel([&](const ModelRow& row) {
        return std::strstr(pszProgramName, row.pszDirName) != nullptr;
    });
}

}  // namespace qn
