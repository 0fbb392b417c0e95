// Documents for the printer tests, made with Ghostscript when a test runs:
// the files CUPS' IPP test suites print (PDF and PostScript documents of A4
// and Letter, JPEG photographs, and the PWG raster samples of
// ipp-everywhere.test), and single pages of any size for the output tests.
#pragma once

#include <string>
#include <vector>

namespace qn::apptest {

// The files ipptool's suites name, under `dir`: document-a4.pdf,
// document-letter.pdf, their PostScript, color.jpg, gray.jpg and
// pwg-raster-samples-<dpi>dpi/<type>/... for the resolutions and raster
// types the printers take (150, 300, 600 dpi; sgray-8, srgb-8). The suites
// read every sample file they name before they run, also those for
// resolutions and types the printers do not take, whose tests they skip:
// those are left empty. False with a reason.
bool MakeSuiteDocuments(const std::string& dir, std::string* reason);

// A PDF of `pages` pages of the PWG size (points), each with a title, a
// coloured square per page and a black frame 36 pt inside the edges.
bool MakePdf(const std::string& path, double fWidthPt, double fHeightPt, int nPages,
             std::string* reason);

// Ghostscript run as a test runs it; its status and messages.
bool RunGhostscript(const std::vector<std::string>& args, std::string* reason);

}  // namespace qn::apptest
