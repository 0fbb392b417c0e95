// The model table: display name and directory name of every model of the
// family, ended by a row of nulls at which every scan stops.
#include <cstring>

#include "src_header/qnfiletool.h"

namespace qn {

// Row order matters to the substring searches below, where the first match wins: a name such as
// QX12 placed ahead of QX121 would take the longer name's printers. Too few rows would still
// compile, as the array fills the rest with nulls, and scans would end early.
const std::array<ModelRow, kModelCount + 1> ModelTable = {{
    {"QX101", "qx101"}, {"QX102", "qx102"}, {"QX103", "qx103"}, {"QX104", "qx104"},
    {"QX105", "qx105"}, {"QX106", "qx106"}, {"QX107", "qx107"}, {"QX108", "qx108"},
    {"QX109", "qx109"}, {"QX110", "qx110"}, {"QX111", "qx111"}, {"QX112", "qx112"},
    {"QX113", "qx113"}, {"QX114", "qx114"}, {"QX115", "qx115"}, {"QX116", "qx116"},
    {"QX117", "qx117"}, {"QX118", "qx118"}, {"QX119", "qx119"}, {"QX120", "qx120"},
    {"QX121", "qx121"}, {"QX122", "qx122"}, {"QX123", "qx123"}, {"QX124", "qx124"},
    {"QX125", "qx125"}, {"QX126", "qx126"}, {"QX127", "qx127"}, {"QX128", "qx128"},
    {"QX129", "qx129"}, {"QX130", "qx130"}, {"QX131", "qx131"}, {"QX132", "qx132"},
    {"QX133", "qx133"}, {"QX134", "qx134"}, {"QX135", "qx135"}, {"QX136", "qx136"},
    {"QX137", "qx137"}, {"QX138", "qx138"}, {"QX139", "qx139"}, {"QX140", "qx140"},
    {"QX141", "qx141"}, {nullptr, nullptr},
}};

namespace {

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
