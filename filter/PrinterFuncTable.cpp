// The process's table of the six printer callbacks.
#include "filter/PrinterFuncTable.h"

namespace qn {

PrinterFuncTable& PrinterFunctions() {
    static PrinterFuncTable table{};
    return table;
}

void ClearPrinterFunctions() {
    PrinterFunctions() = PrinterFuncTable{};
}

}  // namespace qn
