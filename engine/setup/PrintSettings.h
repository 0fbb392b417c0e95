// The print-settings record: the job in 1/120-inch and point units with the
// bit flags that the engine setup turns into the engine context.
#pragma once

#include <array>
#include <cstdint>

#include "family/Family.h"

namespace qn {

struct JobInfo;
struct PageState;

// Bits of PrintSettings::wMediaFlags.
inline constexpr std::uint16_t kMediaFlagsBase = 0x39;
inline constexpr std::uint16_t kMediaBorderless = 0x40;

// Bits of PrintSettings::wDocFlags.
inline constexpr std::uint16_t kDocKindMask = 0x000C;  // 4 Photo, 8 Graphics, 12 Custom
inline constexpr std::uint16_t kDocKindPhoto = 4;
inline constexpr std::uint16_t kDocKindGraphics = 8;
inline constexpr std::uint16_t kDocKindCustom = 12;
inline constexpr std::uint16_t kDocBiDirection = 0x0010;
inline constexpr std::uint16_t kDocMirror = 0x0040;
inline constexpr std::uint16_t kDocVivid = 0x0080;
inline constexpr std::uint16_t kDocNoColorMatch = 0x0100;
inline constexpr std::uint16_t kDocDiffusion = 0x0200;
inline constexpr std::uint16_t kDocColorEnhance = 0x0400;
inline constexpr std::uint16_t kDocSlowDrying = 0x4000;

// Engine option bits: row compression method 3, multi-level dots permitted.
inline constexpr std::uint16_t kEngineFlags = 0x0064;

struct PrintSettings {
    std::int16_t wMarginTop;        // pt
    std::int16_t wMarginLeft;       // pt
    std::int16_t wPaperHeight;      // 1/120 inch
    std::int16_t wPaperWidth;       // 1/120 inch
    std::int16_t wUnit;             // units per inch of the margin and edge fields: 72
    std::int16_t wPrintRight;       // pt
    std::int16_t wPrintBottom;      // pt
    std::uint16_t wPaperSize;       // printer paper-size code
    std::uint16_t wBrightContrast;  // brightness low byte, contrast high byte
    std::uint16_t wRedGreen;        // red key low byte, green key high byte
    std::uint16_t wBlueKey;         // blue key low byte, 0x02 high byte
    std::int16_t wResolutionIndex;  // 0 Draft .. 5 Highest
    std::int16_t wMedia;            // Media inner value, 0 when negative
    std::uint16_t wMediaFlags;      // kMedia* bits
    std::uint16_t wDocFlags;        // kDoc* bits
    std::uint16_t wEngineFlags;     // kEngineFlags
};

// Fills the job's PrintSettings (through ps->pSettings) and the page geometry
// of the page state from the job record and the current setting values.
void BuildPrintSettings(const JobInfo* job, PageState* ps);

// Resolution index of an RResolution value name; 2 (Normal) when unknown.
int ResolutionIndexFromName(const char* pszName);

// Printer paper-size code: by name, else by size within 5/120 inch, else 256.
int FindPaperSizeCode(const char* name, int nHeight120, int nWidth120);

struct PaperSizeRow {
    const char* pszName;
    std::uint16_t wCode;
    std::int16_t wHeight120;
    std::int16_t wWidth120;
};

inline constexpr int kPaperSizeRows = static_cast<int>(family::kPapers.size());
extern const std::array<PaperSizeRow, kPaperSizeRows> PaperSizeTable;

}  // namespace qn
