// The per-job record of the raster engine. Job setup fills the settings; the
// colour, halftone and output stages read them and keep their state here.
#pragma once

#include <array>
#include <cstdint>

#include "engine/setup/HalftoneState.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PrintModeTraits.h"  // the codes of the fields below

namespace qn {

// Bits of EngineContext::bOutFlags (page buffering).
inline constexpr std::uint8_t kOutBuffering = 0x01;   // tails of pages are held back this job
inline constexpr std::uint8_t kOutHolding = 0x02;     // output currently goes to the page buffer
inline constexpr std::uint8_t kOutFirstPage = 0x04;   // nothing held back yet
inline constexpr std::uint8_t kOutFinalFlush = 0x08;  // the job's last tail is being written

// Values of EngineContext::wOutputPhase (raster output of a page).
inline constexpr std::uint16_t kPhaseChunks = 0;      // between the page's first chunk and its end
inline constexpr std::uint16_t kPhaseFirstChunk = 1;  // before the page's first chunk
inline constexpr std::uint16_t kPhasePageEnd = 2;     // the page-end call

// Job-long memory of the upper stages, owned with the engine memory and
// opaque here: the last curve expansions of the colour set-up
// (engine/color/ColorSetup.h) and the band pipeline's own memory and threads
// (engine/pipeline/PipelineMemory.h).
struct CurveMemos;
struct PipelineMemory;
// Where the bytes of a context that makes its output away from the job's
// thread go instead of the printer (engine/output/OutputCapture.h).
class OutputCapture;

struct EngineContext {
    // Job settings (job setup).
    std::uint16_t wPaperSize;      // printer paper-size code
    std::int16_t wPaperWidthMm10;  // paper width in 0.1 mm
    std::int16_t wPaperSource;     // 1 tray 1, 2 tray 2, 7 automatic
    std::int16_t nColorMode;       // 1 mono, 2 colour
    std::int16_t wThickness;       // paper-thickness class (always 0)
    std::int16_t nMediaType;       // media type code
    std::int16_t nBrightness;      // signed colour adjustments, 0 without ColorEnhance
    std::int16_t nContrast;
    std::int16_t nRedKey;
    std::int16_t nGreenKey;
    std::int16_t nBlueKey;
    std::uint32_t bMirror;         // 1 when mirror printing
    std::uint8_t nDocumentType;    // 1 Graphics, 2 Photo, 3 Custom
    std::uint8_t nHalftone;        // HalfTone choice: 1 dither, 2 diffusion
    std::uint8_t nColorMatch;      // 0 vivid, 1 natural, 2 none
    std::uint8_t nCompressMethod;  // row compression method (3)
    std::uint32_t bBiDirection;    // bidirectional printing allowed
    std::uint32_t bBiDirection2;   // same value, consulted for some media
    std::uint16_t wPrintMode;      // print-mode code
    std::uint8_t nResolution;      // RResolution index 0..5
    std::uint32_t bColorMatch;     // 0 when ColorMatch is None
    std::uint32_t bNaturalColor;   // 1 natural, 0 vivid
    std::uint32_t bMultiLevel;     // 1 permits two-bit dots
    std::uint8_t bBorderless;      // 1 for borderless paper
    std::uint8_t nRasterMethod;    // raster-method key: 0, 4, 16 or 0x80
    std::uint32_t bSlowDrying;     // 1 when SlowDrying is on
    std::int32_t nOffsetX;         // minus the left margin, 600-dpi dots
    std::int32_t nOffsetY;         // minus the top margin, 600-dpi dots
    std::int32_t nPrintRight;      // printable right edge, 600-dpi dots
    std::int32_t nPrintBottom;     // printable bottom edge, 600-dpi dots
    std::int32_t nPaperWidth600;   // paper width, 600-dpi dots
    std::int32_t nPaperHeight600;  // paper height, 600-dpi dots
    std::int16_t wDpi;             // 150, 300 or 600
    std::uint8_t bOutFlags;        // kOut* bits
    OutputCapture* pCapture;       // null: output goes to the printer (WriteOutput)

    // Job-long engine memory (job setup).
    HalftoneState* pHalftoneState;
    std::int16_t* pErrorLineC;
    std::int16_t* pErrorLineM;
    std::int16_t* pErrorLineY;
    std::int16_t* pErrorLineK;
    std::uint8_t* pAdjustTables;  // six 256-byte tables: brightness, contrast, R, G, B, gray
    std::array<LineStore, kMaxLineStores> aLineStore;
    std::uint16_t* pCurveArea;     // expanded curves, 18432 bytes
    std::uint8_t* pProfileBuffer;  // curve set and colour table of a profile, 43912 bytes
    CurveMemos* pCurveMemos;       // null: every band expands its curves afresh
    PipelineMemory* pPipeline;     // null: the band pipeline works on its own, one thread

    // Band geometry and band memory (band buffers).
    std::uint8_t bIsRotated;  // always 0
    std::uint16_t wBandCount;
    std::uint16_t wBandIndex;
    std::uint16_t wBandHeight;  // 512
    std::uint16_t wLastBandHeight;
    std::uint8_t* pBandWork;    // 6176 bytes: row-record scratch
    std::uint8_t* pBandLine;    // 98816 bytes: halftone output lines
    std::uint8_t* pBandWork2;   // 6176 bytes: "Z" runs and masked rows
    std::uint8_t* pPageBuffer;  // null unless pages are buffered
    std::uint8_t* pPageWrite;   // next free byte of the page buffer

    // Colour (profile tags, tables and curves).
    std::uint32_t nLutTag;           // colour-table tag of the current settings
    std::uint32_t nCurveTag;         // curve-set tag
    std::uint16_t wInkLimit;         // total ink limit
    std::uint16_t* pCurveSet;        // 2304 curve points (profile or built-in)
    std::uint16_t* pProfileLut;      // 19652 colour-table values read from a profile
    const std::uint16_t* pColorLut;  // current 17x17x17x4 colour table
    std::uint16_t* pInkCurves;       // 4 x 1024 ink curves, C M Y K
    std::int16_t* pKOffsets;         // 4 x 1024 black-indexed offsets, C M Y K
    std::uint16_t* pGrayCurve;       // 256-entry gray curve

    // Halftoning.
    std::uint8_t nHalftoneMethod;           // 0 undecided, 1 ordered dither, 2 error diffusion
    const HalftoneMethod* pHalftoneMethod;  // the row of nHalftoneMethod; null while undecided
    std::uint16_t wInkOnPage;               // nonzero once a kernel of this page set a dot
    LineKernel pfnLineKernel;
    Quantizer pfnQuantizeForward;
    Quantizer pfnQuantizeBackward;
    std::uint32_t nPlaneStride;       // bytes of one ink plane of an output line
    std::uint32_t nPixelsPerByte;     // 8 or 4
    std::uint32_t nBitsPerPixel;      // 1 or 2
    std::uint32_t nHorizontalRepeat;  // output pixels per input pixel: 1, 2 or 4

    // Command stream.
    std::uint8_t bLastBitDepth;  // byte last sent with "I"
    std::uint32_t nTailStart;    // paper position after which a page tail is held back
    std::uint16_t bBandHasInk;   // bit 0: the band holds ink
    std::uint16_t wInkStartX;    // first column with ink
    std::uint16_t wInkEndX;      // column after the last one with ink
    std::uint32_t nPaperPos;     // paper fed on this page, 1/24000 inch
    std::uint8_t nBlockStep;     // current step of the raster method
    std::uint16_t wBlockRows;    // rows routed since the step began
    std::uint16_t wOutputPhase;  // 1 before the first chunk, 0 during, 2 at page end
};

}  // namespace qn
