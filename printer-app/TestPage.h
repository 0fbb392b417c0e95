// The web page's "Print Test Page": the project's test chart, drawn on the
// printable area of the printer's default paper at the resolution of its
// default quality, written as a PWG raster file of the whole sheet into the
// spool directory (the framework removes it with the job).
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

namespace qn::papp {

const char* WriteTestPage(pappl_printer_t* printer, char* pszBuffer, std::size_t nSize);

}  // namespace qn::papp
