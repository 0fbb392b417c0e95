// The job record of inkfilter: where the pages come from, the two paths of
// the command line, every setting of the resource file and the page geometry
// derived from the paper information.
#pragma once

#include <cstdint>

namespace qn {

struct InputStream;

inline constexpr int kPrinterNameSize = 32;

struct JobInfo {
    InputStream* pInput;          // the page stream: standard input or the named file
    const char* pszPaperInfPath;  // argument after -pi, not copied; null when absent
    const char* pszRcPath;        // argument after -rc, not copied; null when absent
    char szPrinterName[kPrinterNameSize];
    std::int16_t nMedia;       // inner numbers of the selection items ...
    std::int16_t nResolution;  // 0 Draft .. 5 Highest
    std::int16_t nBiDir;
    std::int16_t nMirror;
    std::int16_t bBorderless;    // 1 when the paper name contains "_B"
    std::int16_t nPaperType;     // paper size code
    std::int16_t nPaperWidthPt;  // paper size in points (1/72 inch)
    std::int16_t nPaperHeightPt;
    std::int16_t nImageWidth;  // printable size in dots at the print resolution
    std::int16_t nImageHeight;
    std::int16_t nPrintBottomPt;  // nPaperHeightPt - nMarginTopPt
    std::int16_t nPrintRightPt;   // nPaperWidthPt - nMarginLeftPt
    std::int16_t nMarginTopPt;    // 14, or 0
    std::int16_t nMarginLeftPt;   // 16, or 0
    std::int32_t nLineBytes;      // nImageWidth x 3: one RGB raster line
    std::int16_t nPaperThick;
    std::int16_t nPaperSource;
    std::int16_t nCopies;  // value of Copies
    std::int16_t nColorOrMono;
    std::int16_t nCollate;
    std::int16_t nDocument;
    std::int16_t nColorMatch;
    std::int16_t nHalfTone;
    std::int16_t nColorEnhance;
    std::int16_t nSlowDrying;
    std::int16_t nBrightness;  // values of the numerical items
    std::int16_t nContrast;
    std::int16_t nRedKey;
    std::int16_t nGreenKey;
    std::int16_t nBlueKey;
};

}  // namespace qn
