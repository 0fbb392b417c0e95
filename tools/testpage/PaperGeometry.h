// The printable raster size of a paper at a print resolution, looked up in a
// paper-information file by the rules inkfilter applies to it.
#pragma once

#include <string>

namespace qn::testpage {

struct PageGeometry {
    int nWidth = 0;   // pixels per line at the print resolution
    int nHeight = 0;  // lines at the print resolution
    int nDpi = 0;     // 150, 300 or 600
};

// Index of a resolution name ("Draft" .. "Highest"), or -1.
int ResolutionIndex(const std::string& name);

// Dots per inch of the pages at a resolution index.
int ResolutionDpi(int nResolution);

// Looks the paper up; on failure returns false with a message in *error.
bool ReadPageGeometry(const std::string& paperInfPath, const std::string& paper, int nResolution,
                      PageGeometry* geometry, std::string* error);

}  // namespace qn::testpage
