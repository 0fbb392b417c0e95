// Paper lines read like inkfilter reads them: 1024-byte pieces, the first line
// that starts with the name and a colon, the width after the first tab and the
// height after the second, both in 600-dpi dots and kept to 16 bits, then
// divided by 4 at Draft and by 2 at Fast.
#include "tools/testpage/PaperGeometry.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "family/FamilyLookups.h"

namespace qn::testpage {

namespace {

int ScaleToResolution(int nDots600, int nResolution) {
    return nDots600 / (600 / ResolutionDpi(nResolution));
}

}  // namespace

int ResolutionDpi(int nResolution) {
    return family::PageDpiOfInner(nResolution);
}

int ResolutionIndex(const std::string& name) {
    const family::Quality* quality = family::FindQuality(name);
    return quality != nullptr ? quality->nInner : -1;
}

bool ReadPageGeometry(const std::string& paperInfPath, const std::string& paper, int nResolution,
                      PageGeometry* geometry, std::string* error) {
    std::FILE* file = std::fopen(paperInfPath.c_str(), "r");
    if (file == nullptr) {
        *error = paperInfPath + ": cannot open the paper-information file";
        return false;
    }
    std::array<char, 1024> line{};
    bool found = false;
    bool wellFormed = false;
    long nWidth600 = 0;
    long nHeight600 = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        line[std::strcspn(line.data(), "\n")] = '\0';
        if (std::strncmp(line.data(), paper.c_str(), paper.size()) != 0 ||
            line[paper.size()] != ':') {
            continue;
        }
        found = true;
        char* firstTab = std::strchr(line.data(), '\t');
        char* secondTab = firstTab != nullptr ? std::strchr(firstTab + 1, '\t') : nullptr;
        if (secondTab != nullptr) {
            *secondTab = '\0';
            nWidth600 = std::strtol(firstTab + 1, nullptr, 10);
            nHeight600 = std::strtol(secondTab + 1, nullptr, 10);
            wellFormed = true;
        }
        break;
    }
    std::fclose(file);
    if (!found) {
        *error = paper + ": no such paper in " + paperInfPath;
        return false;
    }
    if (!wellFormed) {
        *error = paper + ": the paper line lacks its width or height field";
        return false;
    }
    const int nWidth = ScaleToResolution(static_cast<std::int16_t>(nWidth600), nResolution);
    const int nHeight = ScaleToResolution(static_cast<std::int16_t>(nHeight600), nResolution);
    if (nWidth <= 0 || nHeight <= 0) {
        *error = paper + ": the printable size is empty";
        return false;
    }
    geometry->nWidth = nWidth;
    geometry->nHeight = nHeight;
    geometry->nDpi = ResolutionDpi(nResolution);
    return true;
}

}  // namespace qn::testpage
