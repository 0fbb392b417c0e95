// Memory of one band (the raster buffer and the band work memory), the band
// descriptor's geometry, and the page buffer that holds back page tails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

struct EngineContext;
struct PageState;

// Band work memory: two 6176-byte scratch areas and the 98816-byte line area.
inline constexpr std::int32_t kBandWorkSize = 6176;
inline constexpr std::int32_t kBandLineSize = 98816;
inline constexpr std::int32_t kBandMemorySize = 2 * kBandWorkSize + kBandLineSize;  // 111168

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
