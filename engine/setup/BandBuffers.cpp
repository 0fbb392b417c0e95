// Band memory, band geometry and the page buffer.
#include "engine/setup/BandBuffers.h"

#include <cstdio>
#include <cstring>

#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/MemorySlot.h"
#include "engine/setup/PageState.h"

namespace qn {

namespace {

// The band buffers' process-wide slots, one job per process: the termination
// path releases them from wherever the job stands.
MemorySlot g_rasterBuffer;
std::size_t g_rasterBufferSize = 0;
MemorySlot g_bandMemory;
MemorySlot g_pageBuffer;

// The contexts whose pointers lead into the band memory and the page buffer,
// so that a release leaves no pointer to freed memory behind.
EngineContext* g_bandMemoryOwner = nullptr;
EngineContext* g_pageBufferOwner = nullptr;

}  // namespace

void SetBandGeometry(PageState* ps) {
    EngineContext* ctx = ps->pContext;
    ctx->bIsRotated = 0;
    ctx->wBandCount = static_cast<std::uint16_t>(ps->wBandCount);
    ctx->wBandIndex = static_cast<std::uint16_t>(ps->wBandIndex);
    ctx->wBandHeight = static_cast<std::uint16_t>(ps->wBandHeight);
    ctx->wLastBandHeight = static_cast<std::uint16_t>(ps->wLastBandHeight);

    BandInfo* band = ps->pBand;
    band->nWidth = ps->wBandWidth;
    // Band indexes count from 0: with 3 bands, index 2 takes the last band's height. nPixels below
    // is computed from this value, so the height must be settled first.
    band->nLines = ps->wBandIndex == ps->wBandCount - 1 ? ps->wLastBandHeight : ps->wBandHeight;
    band->nLineBytes = ps->wLineBytes;
    band->nPixels = band->nLines * band->nWidth;
    band->wDone = 0;
    band->pData = ps->pRaster;
    band->pDataCur = ps->pRaster;
    band->nKind = kBandKindRgb;
}

int InitGrayMemory(PageState* ps, std::uint8_t* pRaster, int nWidth) {
    ps->wBandWidth = static_cast<std::int16_t>(nWidth);
    ps->pRaster = pRaster;
    FreeBandMemory();
    std::uint8_t* memory = g_bandMemory.Allocate(kBandMemorySize);
    if (memory == nullptr) return 0;
    PlaceBandMemory(ps->pContext, memory);
    g_bandMemoryOwner = ps->pContext;
    return 1;
}

void PlaceBandMemory(EngineContext* ctx, std::uint8_t* pMemory) {
    ctx->pBandWork = pMemory;
    ctx->pBandWork2 = pMemory + kBandWorkSize;
    ctx->pBandLine = pMemory + 2 * kBandWorkSize;
}

void FreeBandMemory() {
    g_bandMemory.Release();
    if (g_bandMemoryOwner != nullptr) {
        g_bandMemoryOwner->pBandWork = nullptr;
        g_bandMemoryOwner->pBandWork2 = nullptr;
        g_bandMemoryOwner->pBandLine = nullptr;
        g_bandMemoryOwner = nullptr;
    }
}

std::uint8_t* BandMemory() {
    return g_bandMemory.Get();
}

int AllocRasterBuffer(int nLineBytes, int nLines) {
    FreeRasterBuffer();
    if (nLineBytes <= 0 || nLines <= 0) {
        std::fputs("Invalid Parameter(s).\n", stderr);  // exactly so, without a prefix
        return 1;
    }
    // Both factors are widened before multiplying, so the product is formed in size_t and not in
    // int.
    const std::size_t size =
        static_cast<std::size_t>(nLineBytes) * static_cast<std::size_t>(nLines);
    if (g_rasterBuffer.Allocate(size) == nullptr) {
        std::fputs("ERROR: Insufficient memory!\n", stderr);
        return 1;
    }
    // Set only on success; after a failure the size stays 0, as FreeRasterBuffer left it.
    g_rasterBufferSize = size;
    return 0;
}

void FreeRasterBuffer() {
    g_rasterBuffer.Release();
    g_rasterBufferSize = 0;
}

std::uint8_t* RasterBuffer() {
    return g_rasterBuffer.Get();
}
std::size_t RasterBufferSize() {
    return g_rasterBufferSize;
}

void AllocatePageBuffer(EngineContext* ctx) {
    FreePageBuffer();
    // FreePageBuffer clears only the context it remembers, which need not be this one.
    ctx->pPageBuffer = nullptr;
    if (!(ctx->bOutFlags & kOutBuffering)) return;
    std::uint8_t* buffer = g_pageBuffer.Allocate(kPageBufferSize);
    if (buffer == nullptr) {
        // Without the buffer the tails cannot be held back: every page is
        // then sent as it is made.
        std::fputs("ERROR: Insufficient memory for the page buffer, pages are sent unbuffered.\n",
                   stderr);
        ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags &
                                                   ~(kOutBuffering | kOutFirstPage | kOutHolding));
        return;
    }
    std::memset(buffer, 0, kPageBufferSize);
    ctx->pPageBuffer = buffer;
    ctx->pPageWrite = buffer;
    g_pageBufferOwner = ctx;
}

void FreePageBuffer() {
    g_pageBuffer.Release();
    if (g_pageBufferOwner != nullptr) {
        // Nothing may go into the released buffer any more.
        g_pageBufferOwner->pPageBuffer = nullptr;
        g_pageBufferOwner->pPageWrite = nullptr;
        // Only the holding bit goes; kOutBuffering stays set, so a later AllocatePageBuffer can
        // still provide a buffer.
        g_pageBufferOwner->bOutFlags =
            static_cast<std::uint8_t>(g_pageBufferOwner->bOutFlags & ~kOutHolding);
        g_pageBufferOwner = nullptr;
    }
}

std::uint8_t* PageBuffer() {
    return g_pageBuffer.Get();
}

}  // namespace qn
