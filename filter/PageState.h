// The record handed to every printer callback, and the table through which
// the job driver reaches the printer.
#pragma once

#include <cstdint>

namespace qn {

struct JobInfo;
struct EngineContext;
struct BandInfo;
struct PrintSettings;

// Lines of every band but the last.
inline constexpr int kBandLines = 512;

struct PageState {
    std::int16_t wPaperWidth120;   // paper width in 1/120 inch
    std::int16_t wPaperHeight120;  // paper height in 1/120 inch
    std::int16_t wBandCount;       // bands per page
    std::int16_t wLastBandHeight;  // lines in the last band (1..512)
    std::int16_t wBandHeight;      // 512
    std::int16_t wBandIndex;       // band being printed
    std::int16_t wLineBytes;       // bytes per raster line (low 16 bits)
    std::int16_t wInputKind;       // 1: RGB bands
    std::int16_t wBandWidth;       // pixels per line of the band
    std::uint8_t* pRaster;         // raster of the current band
    std::int16_t wColor;           // 1 colour, 0 mono
    std::int16_t wPaperSource;     // 0 automatic, 1 tray 1, 2 tray 2
    EngineContext* pContext;
    BandInfo* pBand;
    PrintSettings* pSettings;
};

// The six printer callbacks; each returns 0 for success.
struct PrinterFuncTable {
    int (*pfnStartJob)(JobInfo* job, PageState* ps);
    int (*pfnEndJob)();
    int (*pfnStartPage)(JobInfo* job, PageState* ps);
    int (*pfnEndPage)(PageState* ps);
    int (*pfnAbort)();
    int (*pfnBand)(JobInfo* job, PageState* ps);
};

// The process's callback table (one job per process).
PrinterFuncTable& PrinterFunctions();

// Sets all six slots to null.
void ClearPrinterFunctions();

}  // namespace qn
