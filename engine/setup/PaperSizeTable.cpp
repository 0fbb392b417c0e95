// The papers the printer knows, with their size codes and sizes in 1/120
// inch, in the order the printer searches them: the family table's papers by
// their search rank. "B5" is listed twice and only the first row (code 34)
// can be found by name.
#include "engine/setup/PrintSettings.h"
#include "family/FamilyLookups.h"

namespace qn {
namespace {

consteval std::array<PaperSizeRow, kPaperSizeRows> SizeSearchTable() {
    std::array<PaperSizeRow, kPaperSizeRows> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const family::Paper& paper = *family::kSizeSearchOrder[i];
        rows[i] = {paper.pszName, paper.wCode, paper.wHeight120, paper.wWidth120};
    }
    return rows;
}

}  // namespace

const std::array<PaperSizeRow, kPaperSizeRows> PaperSizeTable = SizeSearchTable();

}  // namespace qn
