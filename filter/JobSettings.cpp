// Loading a job's settings and its page geometry from the resource file and the paper information.
#include "filter/JobSettings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/setup/EngineLimits.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PrintSettings.h"
#include "family/Family.h"
#include "src_header/qnfiletool.h"

namespace qn {

namespace {

// The tallest printable height, in 600-dpi dots, that the job record and the
// page geometry derived from it (16-bit fields) can hold: 54 inches.
constexpr long kMaxImageHeight600 = INT16_MAX;

// Dots of the paper information per dot printed at the job's resolution.
int ResolutionDivisor(int nResolution) {
    if (nResolution == 0) return 4;
    if (nResolution == 1) return 2;
    return 1;
}

std::int16_t Inner(int nParam, const RcInfo* rc) {
    return static_cast<std::int16_t>(GetPjpInnerValue(nParam, rc));
}

// A numerical setting as the job uses it. The resource file is a text file
// that people edit too: a number outside the range every model's function
// list offers (Brightness=9999, Copies=500) is taken as the nearest end of
// that range, as inkconfig would have allowed it, and said in a warning,
// rather than printed as some other setting (the engine keeps the colour
// adjustments in 8 bits).
std::int16_t Value(int nParam, const RcInfo* rc) {
    const ParamItem& item = rc->pItems[nParam];
    for (const family::NumberRange& range : family::kNumberRanges) {
        if (std::strcmp(range.pszKey, item.pszKey) != 0) continue;
        const std::int16_t nValue = std::clamp(item.nValue, range.nMin, range.nMax);
        if (nValue != item.nValue) {
            std::fprintf(stderr,
                         "WARNING: %s=%d in the resource file lies outside %d to %d: %d is "
                         "used.\n",
                         item.pszKey, item.nValue, range.nMin, range.nMax, nValue);
        }
        return nValue;
    }
    return item.nValue;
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
    const int divisor = ResolutionDivisor(job->nResolution);
    job->nImageWidth = static_cast<std::int16_t>(w / divisor);
    job->nImageHeight = static_cast<std::int16_t>(h / divisor);
    // Borderless paper loses its margins only in draft.
    const bool noMargins = job->nResolution == 0 && job->bBorderless == 1;
    job->nMarginTopPt = static_cast<std::int16_t>(noMargins ? 0 : family::kMarginTopPt);
    job->nMarginLeftPt = static_cast<std::int16_t>(noMargins ? 0 : family::kMarginLeftPt);
    job->nPrintBottomPt = static_cast<std::int16_t>(job->nPaperHeightPt - job->nMarginTopPt);
    job->nPrintRightPt = static_cast<std::int16_t>(job->nPaperWidthPt - job->nMarginLeftPt);
    job->nLineBytes = job->nImageWidth * 3;
}

const char* PaperName(const RcInfo* rc) {
    const char* name = GetParamValueName("PaperType", rc);
    return name != nullptr ? name : "";
}

// One size field of the paper line: its text up to the next tab (what the
// message shows), the number it converts to like strtol, and whether that
// number is all the field holds (blanks aside).
struct SizeField {
    std::string_view text;
    long nValue = 0;
    bool bDigits = false;
    bool bWhole = false;
};

SizeField ReadSizeField(const char* pszText) {
    SizeField field;
    std::string_view text(pszText);
    text = text.substr(0, std::min(text.find('\t'), text.find('\r')));
    field.text = text;
    char* end = nullptr;
    errno = 0;
    field.nValue = std::strtol(pszText, &end, 10);
    field.bDigits = end != pszText;
    if (errno == ERANGE) field.bDigits = true;  // digits, but too many for any paper
    while (*end == ' ') ++end;
    field.bWhole = field.bDigits && *end == '\0';
    return field;
}

// A size field that holds no number of dots: 6 after an "ERROR: " line.
int RefuseSizeText(const char* pszWhat, const SizeField& field, const char* pszPaper) {
    std::fprintf(stderr,
                 "ERROR: Printable %s \"%.*s\" of paper %s is not a whole number of dots (600 "
                 "dpi).\n",
                 pszWhat, static_cast<int>(field.text.size()), field.text.data(), pszPaper);
    return ERR_PAPERINF_FORMAT;
}

// A printable size must come to at least one dot at the job's resolution
// and fit what the engine can hold; checked on the number as converted,
// before anything is cut to the record's 16 bits. 0, or 6 after an
// "ERROR: " line that names the field as it stands in the file.
int CheckSizeField(const char* pszWhat, const SizeField& field, long nMin, long nMax,
                   const char* pszPaper) {
    if (!field.bDigits) return RefuseSizeText(pszWhat, field, pszPaper);
    if (field.nValue >= nMin && field.nValue <= nMax) return ERR_NONE;
    std::fprintf(stderr,
                 "ERROR: Printable %s \"%.*s\" of paper %s lies outside %ld to %ld dots (600 dpi) "
                 "at this resolution.\n",
                 pszWhat, static_cast<int>(field.text.size()), field.text.data(), pszPaper, nMin,
                 nMax);
    return ERR_PAPERINF_FORMAT;
}

// Width and height of the paper line, checked against the job's resolution
// (the engine's line buffers bound the width, the 16-bit geometry the height).
// The width is the whole field between its two tabs: "4760x" or "4760.5" is
// no width, as "abc" is none. After the height's digits the rest of the line
// is ignored (further fields may follow).
int TakePaperSize(const char* pszWidth, const char* pszHeight, const char* pszPaper, JobInfo* job) {
    const int divisor = ResolutionDivisor(job->nResolution);
    const long widest = static_cast<long>(MaxImageWidth(job->nResolution)) * divisor + divisor - 1;
    const SizeField width = ReadSizeField(pszWidth);
    const SizeField height = ReadSizeField(pszHeight);
    if (width.bDigits && !width.bWhole) return RefuseSizeText("width", width, pszPaper);
    int result = CheckSizeField("width", width, divisor, widest, pszPaper);
    if (result == ERR_NONE)
        result = CheckSizeField("height", height, divisor, kMaxImageHeight600, pszPaper);
    if (result != ERR_NONE) return result;
    job->nImageWidth = static_cast<std::int16_t>(width.nValue);
    job->nImageHeight = static_cast<std::int16_t>(height.nValue);
    return ERR_NONE;
}

}  // namespace

int LoadJobSettings(JobInfo* pJobInfo) {
    RcInfo* rc = GetRcInfo();
    int result = LoadRcFile(pJobInfo->pszRcPath, rc);
    if (result != ERR_NONE) return result;
    return SetJobSettings(rc, pJobInfo);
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
        result = TakePaperSize(widthTab + 1, heightTab + 1, name, pJobInfo);
        break;
    }
    // A read error is no end of the file (a directory opens, but reads fail):
    // the file cannot be read, which says more than that the paper is missing.
    const bool bReadFailed = result == ERR_PAPER_NOT_FOUND && std::ferror(file) != 0;
    std::fclose(file);
    if (bReadFailed) return ReportError(ERR_OPEN_FILE, pszPath);
    if (result != ERR_NONE) ReportError(result, name);
    return result;
}

}  // namespace qn
