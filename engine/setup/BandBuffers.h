// Memory of one band (the raster buffer and the band work memory), the band
// descriptor's geometry, and the page buffer that holds back page tails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/setup/PrintModeTraits.h"

namespace qn {

struct EngineContext;
struct PageState;

// An output line of the halftone output area holds four ink planes (C, M, Y,
// K) of 1544 bytes, or 3088 in the modes that print two output lines per
// source line at twice the width.
inline constexpr std::int32_t kPlaneBytes = 1544;
inline constexpr std::int32_t kWidePlaneBytes = 2 * kPlaneBytes;  // 3088

constexpr std::int32_t PlaneBytes(std::uint16_t wPrintMode) {
    return HasDoubledOutputLines(wPrintMode) ? kWidePlaneBytes : kPlaneBytes;
}

// Source lines halftoned per kernel call: the chunk's output lines fill the
// halftone output area, 16 lines, or 8 made from 4 source lines.
inline constexpr int kChunkLines = 16;
inline constexpr int kDoubledChunkLines = 4;

constexpr int ChunkLines(std::uint16_t wPrintMode) {
    return HasDoubledOutputLines(wPrintMode) ? kDoubledChunkLines : kChunkLines;
}

// Band work memory: the halftone output area (98816 bytes) and two scratch
// areas (6176 bytes each) that take a row record or a row of "Z" codes, twice
// the widest ink row.
inline constexpr std::int32_t kBandLineSize = kChunkLines * 4 * kPlaneBytes;        // 98816
inline constexpr std::int32_t kBandWorkSize = 2 * kWidePlaneBytes;                  // 6176
inline constexpr std::int32_t kBandMemorySize = 2 * kBandWorkSize + kBandLineSize;  // 111168
static_assert(2 * kDoubledChunkLines * 4 * kWidePlaneBytes == kBandLineSize);

// Size of the page buffer that holds back the tail of a draft page.
inline constexpr std::int32_t kPageBufferSize = 1760416;

// Copies the band geometry of the page state into the engine context and
// the band descriptor.
void SetBandGeometry(PageState* ps);

// Records the band's raster and width and allocates the band work memory:
// 1 on success, 0 when it cannot be had.
int InitGrayMemory(PageState* ps, std::uint8_t* pRaster, int nWidth);

// Releases the band work memory, if allocated.
void FreeBandMemory();

// Points the context's band work fields into kBandMemorySize bytes at
// pMemory, laid out as InitGrayMemory lays out the band work memory (for a
// context that keeps band memory of its own).
void PlaceBandMemory(EngineContext* ctx, std::uint8_t* pMemory);

// Allocates the raster buffer of a band: 0 on success, 1 after a message.
int AllocRasterBuffer(int nLineBytes, int nLines);

// Releases the raster buffer, if allocated.
void FreeRasterBuffer();

// The process-wide raster-buffer slot (null when not allocated) and the size
// it was allocated with.
std::uint8_t* RasterBuffer();
std::size_t RasterBufferSize();

// The band work memory slot (null when not allocated).
std::uint8_t* BandMemory();

// With page buffering on, allocates the zero-filled page buffer and points
// pPageBuffer and pPageWrite at it. When it cannot be had, buffering is
// turned off for the job after an "ERROR: " line.
void AllocatePageBuffer(EngineContext* ctx);

// Releases the page buffer, if allocated.
void FreePageBuffer();

// The page-buffer slot (null when not allocated).
std::uint8_t* PageBuffer();

}  // namespace qn
