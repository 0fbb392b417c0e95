// Halftone state shared by the colour conversion and the line kernels, and the
// calling contracts of the line kernels and quantizers. The colour conversion
// reads the ink mode and the engine context holds the kernel, so the record
// lives with the engine's records below both.
#pragma once

#include <array>
#include <cstdint>

namespace qn {

struct EngineContext;
struct BandInfo;

// Position of each ink inside HalftoneState::aInk (black first).
enum HalftoneInk : int { kHtInkK = 0, kHtInkC = 1, kHtInkM = 2, kHtInkY = 3 };

// Values of HalftoneState::nInkMode.
inline constexpr int kInkModeColor = 0;      // four inks from RGB
inline constexpr int kInkModeBlackOnly = 1;  // K only, through the gray curve
inline constexpr int kInkModeGray4 = 16;     // four inks driven by a gray input

struct InkChannel {
    std::int16_t nInkAmount;      // ink amount of the current pixel, 0..1023
    std::uint8_t bAcc;            // output byte being assembled
    std::int16_t nCorrected;      // amount plus diffused error; then the residual
    std::int16_t* pErrWrite;      // error-line slot written for the current pixel
    std::int16_t* pErrRead;       // error-line slot holding the line above
    std::int16_t nThreshold3;     // level-3 threshold above the moving threshold
    std::int16_t nThreshold2;     // level-2 threshold
    std::int16_t nThreshold1;     // level-1 threshold
    std::int16_t nAmount3;        // amount taken away by a level-3 dot
    std::int16_t nAmount2;        // amount taken away by a level-2 dot
    std::int16_t nAmount1;        // amount taken away by a level-1 dot
    std::int16_t nZeroThreshold;  // drain threshold when the ink amount is 0
    std::int16_t nZeroAmount;     // amount drained then
};

struct HalftoneState {
    std::array<InkChannel, 4> aInk;  // K, C, M, Y
    const std::int16_t* pNoise;      // the 1024-entry noise table
    int nNoiseIndex2;                // secondary noise index (random thresholds)
    int nNoiseIndex;                 // primary noise index, never reset in a job
    int nInkMode;                    // kInkModeColor, kInkModeBlackOnly or kInkModeGray4
    int nSlotParity;                 // which interleaved error slots are written next
};

// What one kernel call works with besides the engine context: the output
// area it writes, the memory of the calling thread, and the work the band
// pipeline has done ahead for it (engine/halftone/KernelContext.h).
struct KernelContext;

// Converts and halftones nLineCount source lines of a band from nFirstLine,
// columns nStartX .. nStartX + nCountX - 1, into the output raster lines of
// the kernel context's output area (EngineContext::pBandLine when the band
// pipeline works alone). Nonzero when at least one dot was set.
using LineKernel = std::uint8_t (*)(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                    int nLineCount, int nStartX, int nCountX, KernelContext* kc);

// Turns four device values C, M, Y, K into four ink amounts (the ink stages
// of the colour conversion).
using InkStage = void (*)(const std::uint16_t* in, std::uint16_t* out, const EngineContext* ctx);

// What differs between the two halftoning methods, as one constant row per
// method (engine/halftone/HalftoneMethods.cpp). The halftone selection picks
// the band's row into EngineContext::pHalftoneMethod; the colour stages and
// the raster output read what they need from it instead of asking which
// method it is.
struct HalftoneMethod {
    std::uint8_t nCode;           // EngineContext::nHalftoneMethod: 1 dither, 2 diffusion
    InkStage pfnInkStage;         // device values to ink amounts
    bool bStacksNeutrals;         // interpolated neutrals become equal colour amounts
                                  // under black (the colour dots then sit beside black)
    bool bDitherColourTables;     // uses the colour tables made for ordered dither
    bool bMultiLevelDots;         // may print two-bit dots (bit 0x2000, the "I" byte)
    bool bClearsAfterInkedChunk;  // below the fine classes the output area starts
                                  // cleared after a chunk with ink
    bool bDiffuses;               // seeds the error lines and draws noise
    void (*pfnLoadModeRow)(EngineContext* ctx);  // the method's mode row of the print mode
};

// Decides one output pixel of every ink and advances the error-line pointers.
using Quantizer = void (*)(HalftoneState* state);

}  // namespace qn
