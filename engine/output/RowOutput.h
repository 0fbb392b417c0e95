// The work record of one OutputBandRows call: the chunk's mode, scratch areas
// and the pass layout copied from the raster-method table.
#pragma once

#include <array>
#include <cstdint>

#include "engine/output/RasterMethodTable.h"
#include "engine/setup/BandBuffers.h"

namespace qn {

class EncodedRows;
class StoreCopies;

// Longest ink row of any mode, in bytes: the wide ink plane.
inline constexpr int kMaxRowBytes = kWidePlaneBytes;

struct RowOutput {
    std::uint16_t wMode;                                // wPrintMode
    std::uint8_t nMethod;                               // row compression method
    std::uint32_t bMirror;                              // mirror printing
    std::uint8_t* pEncodeBuf;                           // kBandWorkSize: a row record is built here
    std::uint8_t* pFillBuf;                             // kBandWorkSize: "Z" runs and masked rows
    std::uint32_t bChunkInk;                            // nonzero when the chunk's kernel set a dot
    std::array<std::uint8_t, kMaxRowBytes> aMirrorRow;  // mirrored copy of a row
    std::uint8_t* pRow;           // current output line (four planes C, M, Y, K)
    std::uint16_t wRowBytes;      // bytes of one ink row
    std::int16_t wPlaneStride;    // bytes of one plane of an output line
    std::uint8_t bSubPass;        // sub-pass of classes 0x600 and 0x700
    int nLine;                    // index of the current output line in the chunk
    const EncodedRows* pEncoded;  // the chunk's rows encoded ahead, or null
    StoreCopies* pCopies;         // who copies encoded rows into the stores, or null: here
    // Pass layout of the page's raster method.
    RowRouter pfnRoute;
    const ScheduleEntry* const* pSchedules;
    const std::uint16_t* pFeedRows;
    const std::uint8_t* pStoreOrder;
    const std::uint8_t* pFinalOrder;
    const std::uint16_t* pStepRows;
    std::uint8_t bBlockRows;
    std::uint16_t wFeedUnit;
    std::uint16_t wSteps;
    std::uint16_t wScheduleCount;
};

}  // namespace qn
