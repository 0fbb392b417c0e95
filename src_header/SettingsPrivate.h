// The settings library's private declarations: helpers its own files share,
// which nothing outside the library calls (only src_header/ and the tests of
// the settings library include this header). The public interface is
// qnfiletool.h.
#pragma once

#include <cstdio>

#include "src_header/qnfiletool.h"

namespace qn {

// Writes the line (for RResolution the two lines) of item nParam in the
// resource file's written form; nothing for an index past the table.
void WriteRcItem(std::FILE* file, int nParam, const RcInfo* pRcInfo);

// The first model whose display name occurs anywhere in the printer name:
// the resource file's model match. Null when none does.
const ModelRow* FindModelInPrinterName(const char* pszPrinterName);

}  // namespace qn
