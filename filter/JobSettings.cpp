#include "filter/JobSettings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/setup/EngineLimits.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PrintSettings.h"
#include "src_header/qnfiletool.h"

namespace qn {

namespace {

constexpr int kMarginTopPt = 14;
constexpr int kMarginLeftPt = 16;

// Low 16 bits of a converted number, as the job record keeps it.
std::int16_t Low16(long value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int16_t Inner(int nParam, const RcInfo* rc) {
    return static_cast<std::int16_t>(GetPjpInnerValue(nParam, rc));
}

std::int16_t Value(int nParam, const RcInfo* rc) {
    return rc->pItems[nParam].nValue;
}

void CopySettings(const RcInfo* rc, JobInfo* job) {
    std::snprintf(job->szPrinterName, sizeof job->szPrinterName, "%s", rc->szPrinterName);
    job->nMedia = Inner(kParamMedia, rc);
    job->nResolution = Inner(kParamResolution, rc);
    job->nBiDir = Inner(kParamBiDir, rc);
    job->nMirror = Inner(kParamMirror, rc);
    job->nPaperType = Inner(kParamPaperType, rc);
    job->nPaperThick = Inner(kParamPaperThick, rc);
    job->nPaperSource = Inner(kParamPaperSource, rc);
    job->nColorOrMono = Inner(kParamColorOrMono, rc);
    job->nCollate = Inner(kParamCollate, rc);
    job->nDocument = Inner(kParamDocument, rc);
    job->nColorMatch = Inner(kParamColorMatch, rc);
    job->nHalfTone = Inner(kParamHalfTone, rc);
    job->nColorEnhance = Inner(kParamColorEnhance, rc);
    job->nSlowDrying = Inner(kParamSlowDrying, rc);
    job->nCopies = Value(kParamCopies, rc);
    job->nBrightness = Value(kParamBrightness, rc);
    job->nContrast = Value(kParamContrast, rc);
    job->nRedKey = Value(kParamRedKey, rc);
    job->nGreenKey = Value(kParamGreenKey, rc);
    job->nBlueKey = Value(kParamBlueKey, rc);
}

// Page geometry from the printable size read in 600-dpi dots.
void DeriveGeometry(JobInfo* job) {
    const int w = job->nImageWidth;
    const int h = job->nImageHeight;
    job->nPaperWidthPt = static_cast<std::int16_t>(w * 72 / 600 + 32);
    job->nPaperHeightPt = static_cast<std::int16_t>(h * 72 / 600 + 28);
    int divisor = 1;
    if (job->nResolution == 0) divisor = 4;
    if (job->nResolution == 1) divisor = 2;
    job->nImageWidth = static_cast<std::int16_t>(w / divisor);
    job->nImageHeight = static_cast<std::int16_t>(h / divisor);
    // Borderless paper loses its margins only in draft.
    const bool noMargins = job->nResolution == 0 && job->bBorderless == 1;
    job->nMarginTopPt = static_cast<std::int16_t>(noMargins ? 0 : kMarginTopPt);
    job->nMarginLeftPt = static_cast<std::int16_t>(noMargins ? 0 : kMarginLeftPt);
    job->nPrintBottomPt = static_cast<std::int16_t>(job->nPaperHeightPt - job->nMarginTopPt);
    job->nPrintRightPt = static_cast<std::int16_t>(job->nPaperWidthPt - job->nMarginLeftPt);
    job->nLineBytes = job->nImageWidth * 3;
}

const char* PaperName(const RcInfo* rc) {
    const char* name = GetParamValueName("PaperType", rc);
    return name != nullptr ? name : "";
}

}  // namespace

int LoadJobSettings(JobInfo* pJobInfo) {
    RcInfo* rc = GetRcInfo();
    int result = LoadRcFile(pJobInfo->pszRcPath, rc);
    if (result != ERR_NONE) return result;
    result = SetJobSettings(rc, pJobInfo);
    if (result != ERR_NONE) return result;
    return CheckPrintableWidth(pJobInfo, rc);
}

int SetJobSettings(RcInfo* pRcInfo, JobInfo* pJobInfo) {
    CopySettings(pRcInfo, pJobInfo);
    pJobInfo->bBorderless = std::strstr(PaperName(pRcInfo), "_B") != nullptr ? 1 : 0;
    const int result = ReadPaperInfo(pJobInfo->pszPaperInfPath, pJobInfo, pRcInfo);
    if (result != ERR_NONE) return result;
    DeriveGeometry(pJobInfo);
    return ERR_NONE;
}

int ReadPaperInfo(const char* pszPath, JobInfo* pJobInfo, RcInfo* pRcInfo) {
    const char* name = PaperName(pRcInfo);
    const std::size_t nameLength = std::strlen(name);
    std::FILE* file = pszPath != nullptr ? std::fopen(pszPath, "r") : nullptr;
    if (file == nullptr) return ReportError(ERR_OPEN_FILE, pszPath);

    int result = ERR_PAPER_NOT_FOUND;
    std::array<char, kLineSize> line{};
    while (ReadLine(line.data(), kLineSize, file) != nullptr) {
        if (std::strncmp(line.data(), name, nameLength) != 0 || line[nameLength] != ':') continue;
        // Tab-separated after the colon: a description, the width, the height.
        char* widthTab = std::strchr(line.data(), '\t');
        char* heightTab = widthTab != nullptr ? std::strchr(widthTab + 1, '\t') : nullptr;
        if (heightTab == nullptr) {
            result = ERR_PAPERINF_FORMAT;
            break;
        }
        *heightTab = '\0';
        pJobInfo->nImageWidth = Low16(std::strtol(widthTab + 1, nullptr, 10));
        pJobInfo->nImageHeight = Low16(std::strtol(heightTab + 1, nullptr, 10));
        result = ERR_NONE;
        break;
    }
    std::fclose(file);
    if (result != ERR_NONE) ReportError(result, name);
    return result;
}

int CheckPrintableWidth(const JobInfo* pJobInfo, const RcInfo* pRcInfo) {
    const int resolution = ResolutionIndexFromName(GetParamValueName("RResolution", pRcInfo));
    const int limit = MaxImageWidth(resolution);
    const int width = pJobInfo->nImageWidth;
    if (width >= 0 && width <= limit) return ERR_NONE;
    std::fprintf(
        stderr,
        "ERROR: Printable width %d of paper %s lies outside 0 to %d dots at this resolution.\n",
        width, PaperName(pRcInfo), limit);
    return ReportError(ERR_PAPERINF_FORMAT, PaperName(pRcInfo));
}

}  // namespace qn
