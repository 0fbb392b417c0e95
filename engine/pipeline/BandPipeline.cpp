// The band pipeline: where a band's ink lies, then colour preparation,
// halftoning and raster output in chunks small enough for the halftone
// output area.
#include "engine/pipeline/BandPipeline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/output/JobCommands.h"
#include "engine/output/LineOutput.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/pipeline/ParallelBand.h"
#include "engine/pipeline/PipelineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

constexpr std::uint16_t kBandInkBit = 0x0001;  // bit 0 of bBandHasInk
constexpr std::uint8_t kWhite = 0xFF;          // every channel of a white pixel

void MarkBandInk(EngineContext* ctx, bool bInk) {
    if (bInk) {
        ctx->bBandHasInk = static_cast<std::uint16_t>(ctx->bBandHasInk | kBandInkBit);
    } else {
        ctx->bBandHasInk = static_cast<std::uint16_t>(ctx->bBandHasInk & ~kBandInkBit);
    }
}

const std::uint8_t* LineAt(const BandInfo* band, int y) {
    return band->pData + static_cast<std::ptrdiff_t>(y) * band->nLineBytes;
}

// Whole blocks of bytes are tested at once: eight 64-bit words ANDed are all
// ones only where every byte is white. The loops are plain enough for the
// compiler to make vector loads and compares of them on any machine.
constexpr std::size_t kScanBlock = 64;
constexpr std::uint64_t kWhiteWord = ~std::uint64_t{0};

bool IsWhiteBlock(const std::uint8_t* p) {
    std::uint64_t all = kWhiteWord;
    for (std::size_t i = 0; i < kScanBlock; i += sizeof(std::uint64_t)) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        all &= w;
    }
    return all == kWhiteWord;
}

// First pixel of [0, nCount) in the line that is not white, or nCount.
int FirstInkedPixel(const std::uint8_t* line, int nCount) {
    const std::size_t bytes = static_cast<std::size_t>(nCount) * 3;
    std::size_t i = 0;
    while (i + kScanBlock <= bytes && IsWhiteBlock(line + i)) i += kScanBlock;
    while (i < bytes && line[i] == kWhite) ++i;
    return static_cast<int>(i / 3);
}

// Last pixel of [0, nCount) in the line that is not white, or -1.
int LastInkedPixel(const std::uint8_t* line, int nCount) {
    std::size_t i = static_cast<std::size_t>(nCount) * 3;
    while (i >= kScanBlock && IsWhiteBlock(line + i - kScanBlock)) i -= kScanBlock;
    while (i > 0 && line[i - 1] == kWhite) --i;
    return i == 0 ? -1 : static_cast<int>((i - 1) / 3);
}

bool IsWhitePixel(const std::uint8_t* line, int x) {
    const std::uint8_t* p = line + static_cast<std::ptrdiff_t>(x) * 3;
    return p[0] == kWhite && p[1] == kWhite && p[2] == kWhite;
}

}  // namespace

// The scans leave out the band's last line, and the start scan its last
// column, so ink found only there leaves the band blank. Scanning line by
// line finds the same column as a column-by-column search while reading the
// raster in memory order, and stops early once column 0 holds ink.
int FindInkStartX(EngineContext* ctx, const BandInfo* band) {
    const int nColumns = band->nWidth - 1;  // the last column never counts
    int nFirst = std::max(nColumns, 0);
    for (int y = 0; y + 1 < band->nLines && nFirst > 0; ++y) {
        nFirst = std::min(nFirst, FirstInkedPixel(LineAt(band, y), nFirst));
    }
    if (nFirst < nColumns) {
        MarkBandInk(ctx, true);
        return nFirst;
    }
    MarkBandInk(ctx, false);
    return band->nWidth;
}

// The end scan counts the last column but passes over the one before it
// (column nWidth - 2); the result is the column after the last inked one.
int FindInkEndX(EngineContext* ctx, const BandInfo* band) {
    const int nWidth = band->nWidth;
    const int nLastColumn = nWidth - 1;
    const int nSkipped = nWidth - 2;
    int nLast = -1;
    for (int y = 0; y + 1 < band->nLines; ++y) {
        const std::uint8_t* line = LineAt(band, y);
        if (nLastColumn >= 0 && !IsWhitePixel(line, nLastColumn)) {
            nLast = nLastColumn;
            break;  // nothing lies further right
        }
        const int nBelowSkipped = std::max(nSkipped, 0);  // columns 0 .. nWidth - 3
        if (nLast + 1 < nBelowSkipped) {
            const int nFound = LastInkedPixel(line + static_cast<std::ptrdiff_t>(nLast + 1) * 3,
                                              nBelowSkipped - (nLast + 1));
            if (nFound >= 0) {
                nLast += 1 + nFound;
            }
        }
    }
    if (nLast >= 0) {
        MarkBandInk(ctx, true);
        return nLast + 1;
    }
    MarkBandInk(ctx, false);
    return 0;
}

void ClearBandLines(EngineContext* ctx) {
    std::memset(ctx->pBandLine, 0, kBandLineSize);
}

void ResetLineStores(EngineContext* ctx) {
    const int nStores = std::min<int>(LineStoreCount(ctx), kMaxLineStores);
    for (int i = 0; i < nStores; ++i) {
        ResetLineStore(&ctx->aLineStore[static_cast<std::size_t>(i)]);
    }
}

namespace {

// The first band of a page starts the raster output afresh.
void StartPageOutput(EngineContext* ctx) {
    ctx->wOutputPhase = kPhaseFirstChunk;
    ctx->nPaperPos = 0;
    ctx->wBlockRows = 0;
    ctx->nBlockStep = 0;
    ResetLineStores(ctx);
    ctx->wInkOnPage = 0;
}

// Below the fine classes a method may start the chunk after an inked one on
// a cleared output area (ordered dither does).
bool ClearsAfterInkedChunk(const EngineContext* ctx) {
    return ctx->pHalftoneMethod->bClearsAfterInkedChunk && !IsFineClass(ctx->wPrintMode);
}

// The chunks of the band one after the other on this thread.
void RunChunks(EngineContext* ctx, BandInfo* band, LineKernel pfnKernel, int x0, int x1, int nChunk,
               KernelContext* kc) {
    const int nBandLines = band->nLines;
    const bool bBandInk = (ctx->bBandHasInk & kBandInkBit) != 0;
    for (int nFirst = 0; nFirst < nBandLines;) {
        const int n = std::min(nBandLines - nFirst, nChunk);
        const std::uint8_t nInk = (bBandInk && pfnKernel != nullptr)
                                      ? pfnKernel(ctx, nFirst, band, n, x0, x1 - x0, kc)
                                      : std::uint8_t{0};
        OutputBandRows(ctx, n, band, nInk);
        ctx->wOutputPhase = kPhaseChunks;
        if (nInk != 0) {
            ctx->wInkOnPage = static_cast<std::uint16_t>(ctx->wInkOnPage | nInk);
            if (ClearsAfterInkedChunk(ctx)) {
                ClearBandLines(ctx);
            }
        }
        nFirst += n;
        nChunk = n;
    }
}

}  // namespace

// Halftones the band chunk by chunk; each chunk's blocks are written before
// the next chunk is halftoned, so nothing of the band outlives this call but
// the line stores and the raster-output counters.
void ProcessBand(EngineContext* ctx, BandInfo* band) {
    if (ctx->wBandIndex == 0) {
        StartPageOutput(ctx);
    }
    const int x0 = ctx->wInkStartX;
    const int x1 = ctx->wInkEndX;

    SelectHalftoneMode(ctx, band);
    SendBitDepthCommand(ctx);                         // "I" for the dot depth just decided
    const LineKernel pfnKernel = ctx->pfnLineKernel;  // the selection may have changed it
    PrepareColor(ctx);

    const int nChunk = ChunkLines(ctx->wPrintMode);
    const bool bBandInk = (ctx->bBandHasInk & kBandInkBit) != 0;

    // The kernels' memory on this thread: the job's, kept in its pipeline
    // memory, or the band's own when the job has none.
    std::optional<KernelScratch> ownScratch;
    KernelScratch* scratch =
        ctx->pPipeline != nullptr ? &ctx->pPipeline->scratch : &ownScratch.emplace();
    scratch->ForgetColours();  // PrepareColor has just made the band's tables
    KernelContext kc{ctx->pBandLine, scratch};

    ClearBandLines(ctx);
    // With ink to halftone, the band's chunks go through the workers when
    // the job has them; the same bytes as from the loop on this thread.
    const bool parallel = bBandInk && pfnKernel != nullptr &&
                          RunParallelChunks(ctx, band, pfnKernel, x0, x1, nChunk, &kc);
    if (!parallel) RunChunks(ctx, band, pfnKernel, x0, x1, nChunk, &kc);

    if (ctx->wBandIndex + 1 == ctx->wBandCount) {
        ctx->wOutputPhase = kPhasePageEnd;
        OutputBandRows(ctx, 0, band, 1);
        ctx->wOutputPhase = kPhaseFirstChunk;
    }

    ctx->bBandHasInk = 0;
    if (ctx->wInkOnPage == 0) ResetHalftoneMethod(ctx);  // decided afresh on the next band
}

}  // namespace qn
