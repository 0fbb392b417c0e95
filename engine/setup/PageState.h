// The record handed to every printer callback: the page and band geometry,
// and the job's print settings, engine context and band descriptor. The
// filter fills it and job setup reads it, so it lives with the engine's
// records rather than in the filter.
#pragma once

#include <cstdint>

namespace qn {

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

}  // namespace qn
