// Raster line output. After each chunk of halftoned lines the band pipeline
// hands the lines over here: they are routed into the line stores of the
// page's pass layout, and every time a step of the layout has collected its
// rows the step's block goes out: a paper feed, then the block header and the
// store's bytes. The page-end call sends the blocks still open.
#include "engine/output/LineOutput.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/output/CommandBytes.h"
#include "engine/output/EncodedRows.h"
#include "engine/output/JobCommands.h"
#include "engine/output/OutputBuffer.h"
#include "engine/output/OutputCapture.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

// The line stores as job setup allocates them. A block holds at most
// kMaxBlockInkRows rows, each one "Z" or one row record of at most
// 3 + LiteralBound(row bytes) bytes (EncodeRow keeps to that), and a row is
// never wider than its ink plane: a full block always fits its store,
// whatever the page holds.
static_assert(kMaxBlockInkRows * (3 + LiteralBound(kPlaneBytes)) <= kLineStoreUnit);
static_assert(kMaxBlockInkRows * (3 + LiteralBound(kWidePlaneBytes)) <= kWideLineStoreUnit);
// Paper movement the page-end emission takes off per blank line of a short
// block: one draft line.
constexpr std::uint32_t kFinalFeedPerLine = kFeedPerDraftLine;
constexpr std::uint32_t kMaxFeedCommand = 32767;
// Rows one ink contributes per output line to the block row count.
std::uint16_t RowsPerLine(const RowOutput* out) {
    return HasFourInks(out->wMode) ? 4 : 1;
}

// Router calls per source line: two output lines in the 600-dpi fine classes,
// each in 2 (0x600) or 5 (0x700) sub-passes with the interleaved layouts. The
// single-pass layout has no sub-passes, so it takes every output line once.
int RoutesPerSourceLine(const RowOutput* out) {
    const bool subPasses = out->pfnRoute != RouteRowSinglePass;
    switch (ModeClass(out->wMode)) {
        case kClassFine:
            return 2;
        case kClassPhoto:
            return subPasses ? 4 : 2;
        case kClassHighest:
            return subPasses ? 10 : 2;
        default:
            return 1;
    }
}

// At most the output lines of one chunk's halftone area.
int RouteCap(std::uint16_t wMode) {
    const std::uint16_t mode = BaseMode(wMode);
    if (OneOf(mode, {0x500, 0x505, 0x510, 0x515, 0x520, 0x525})) return 8;
    if (OneOf(mode, {0x700, 0x710, 0x720})) return 40;
    return 16;
}

// "I": the dot depth the chunk's rows are printed with (a method without
// two-bit dots, ordered dither, prints one-bit rows whatever the mode says).
void UpdateBitDepth(EngineContext* ctx, const RowOutput* out) {
    const HalftoneMethod* method = ctx->pHalftoneMethod;
    const bool oneBit = method != nullptr && !method->bMultiLevelDots;
    const std::uint8_t b = BitDepthByte(
        oneBit ? static_cast<std::uint16_t>(out->wMode & ~kModeMultiLevel) : out->wMode);
    if (b == ctx->bLastBitDepth) return;
    const std::uint8_t command[] = {kCmdBitDepth, b};
    WriteOutput(ctx, command, sizeof command);
    ctx->bLastBitDepth = b;
}

// Once the paper has passed the tail start of a buffered page, the rest of
// the page is held back in the page buffer. A band made away from the job's
// thread only notes the point; the job's thread holds back from there.
void CheckHoldBack(EngineContext* ctx) {
    if (ctx->nPaperPos <= ctx->nTailStart) return;
    if (ctx->pCapture != nullptr)
        ctx->pCapture->PastTailStart();
    else
        HoldBackFromHere(ctx);
}

void Feed(EngineContext* ctx, std::uint32_t feed) {
    SendVerticalMove(ctx, feed);
    ctx->nPaperPos += feed;
}

// 69 E1, "r", "L", lead "Z" codes, the store's bytes, trail "Z" codes.
void SendBlock(EngineContext* ctx, RowOutput* out, const LineStore* store, std::uint32_t lead,
               std::uint32_t trail) {
    WriteOutput(ctx, kBlockStart, sizeof kBlockStart);
    WriteOutput(ctx, kRightSkip, sizeof kRightSkip);
    SendBlockLength(ctx, store, lead, trail);
    if (lead != 0) SendBlankRows(ctx, out, lead);
    WriteOutput(ctx, store->pStart, static_cast<std::int32_t>(store->pWrite - store->pStart));
    if (trail != 0) SendBlankRows(ctx, out, trail);
}

}  // namespace

void PrepareRowOutput(const EngineContext* ctx, const BandInfo* band, int nInk, RowOutput* out) {
    out->wMode = ctx->wPrintMode;
    out->nMethod = ctx->nCompressMethod;
    out->bMirror = ctx->bMirror;
    out->pEncodeBuf = ctx->pBandWork;
    out->pFillBuf = ctx->pBandWork2;
    out->bChunkInk = static_cast<std::uint32_t>(nInk);
    out->wPlaneStride = static_cast<std::int16_t>(PlaneBytes(out->wMode));
    const std::int32_t bytes = std::max<std::int32_t>(band->nWidth, 0) / 8 +
                               (std::max<std::int32_t>(band->nWidth, 0) % 8 != 0 ? 1 : 0);
    std::int32_t rowBytes = bytes * RowFactor(out->wMode) * (HasTwoBitDots(out->wMode) ? 2 : 1);
    // A row never reaches past its ink plane, whatever width the band claims.
    rowBytes = std::min<std::int32_t>(rowBytes, out->wPlaneStride);
    out->wRowBytes = static_cast<std::uint16_t>(rowBytes);
    out->pRow = ctx->pBandLine + (IsBlackOnly(out->wMode) ? 3 * out->wPlaneStride : 0);
    out->bSubPass = 0;
    out->nLine = 0;
    out->pEncoded = nullptr;
    out->pCopies = nullptr;
}

void OutputBandRows(EngineContext* ctx, int nLines, const BandInfo* band, int nInk) {
    OutputChunkRows(ctx, nLines, band, nInk, ctx->pBandLine, nullptr, nullptr);
}

EncodedRows::Geometry ChunkRowGeometry(const EngineContext* ctx, const BandInfo* band) {
    RowOutput out{};
    PrepareRowOutput(ctx, band, 1, &out);
    SelectRasterMethodRow(ctx, &out);
    return {out.wMode, out.bMirror != 0, out.wRowBytes, out.wPlaneStride,
            SubPassesPerLine(out.wMode, out.pfnRoute)};
}

int ChunkOutputLines(const EngineContext* ctx, const BandInfo* band, int nLines) {
    RowOutput out{};
    PrepareRowOutput(ctx, band, 1, &out);
    SelectRasterMethodRow(ctx, &out);
    const int routes =
        std::min(std::max(nLines, 0) * RoutesPerSourceLine(&out), RouteCap(out.wMode));
    const int passes = SubPassesPerLine(out.wMode, out.pfnRoute);
    return (routes + passes - 1) / passes;
}

void OutputChunkRows(EngineContext* ctx, int nLines, const BandInfo* band, int nInk,
                     std::uint8_t* lines, const EncodedRows* encoded, StoreCopies* copies) {
    RowOutput out{};
    PrepareRowOutput(ctx, band, nInk, &out);
    out.pRow = lines + (IsBlackOnly(out.wMode) ? 3 * out.wPlaneStride : 0);
    out.pEncoded = nInk != 0 ? encoded : nullptr;
    out.pCopies = copies;  // earlier chunks may still be copying into the stores
    if (nInk != 0) UpdateBitDepth(ctx, &out);
    SelectRasterMethodRow(ctx, &out);
    const int routes =
        std::min(std::max(nLines, 0) * RoutesPerSourceLine(&out), RouteCap(out.wMode));

    if (ctx->wOutputPhase == kPhaseFirstChunk) {
        ctx->wBlockRows = 0;
        ctx->nBlockStep = 0;
        SendRowBytesCommand(ctx, out.wRowBytes);
    }
    for (int i = 0; i < routes; ++i) {
        out.pfnRoute(ctx, &out);
        ctx->wBlockRows = static_cast<std::uint16_t>(ctx->wBlockRows + 1);
        if (ctx->wBlockRows == out.pStepRows[ctx->nBlockStep]) EmitBlock(ctx, &out);
    }
    if (ctx->wOutputPhase == kPhasePageEnd) {
        // Layouts without a final order (a method of the envelope kind that
        // fell back to the draft layout) close the page like any other.
        if ((ctx->nRasterMethod & kRasterEnvelope) && out.pFinalOrder != nullptr) {
            EmitFinalBlocks(ctx, &out);
        } else {
            for (unsigned s = 0; s < out.wSteps; ++s) EmitBlock(ctx, &out);
        }
    }
}

void EmitBlock(EngineContext* ctx, RowOutput* out) {
    const unsigned step = ctx->nBlockStep;
    LineStore* store = &ctx->aLineStore[out->pStoreOrder[step]];
    Feed(ctx, static_cast<std::uint32_t>(out->pFeedRows[step]) * out->wFeedUnit);
    if (out->pCopies != nullptr) out->pCopies->Settle(store);
    if (HasBlockData(store)) {
        const auto full = static_cast<std::uint16_t>(RowsPerLine(out) * out->bBlockRows);
        const std::uint16_t trail = static_cast<std::uint16_t>(full - store->wLines);
        SendBlock(ctx, out, store, store->wLeadBlank, trail);
    }
    ctx->nBlockStep = static_cast<std::uint8_t>((step + 1) % out->wSteps);
    ctx->wBlockRows = 0;
    ResetLineStore(store);
    CheckHoldBack(ctx);
}

void EmitFinalBlocks(EngineContext* ctx, RowOutput* out) {
    const unsigned step = ctx->nBlockStep;
    const unsigned stores = out->wSteps;
    const std::uint16_t perLine = RowsPerLine(out);
    const auto full = static_cast<std::uint16_t>(perLine * out->bBlockRows);
    std::uint16_t shift = 0;  // blank lines moved from the feed into the leads
    for (unsigned s = 0; s < stores; ++s) {
        const unsigned offset = out->pFinalOrder[s];
        LineStore* store = &ctx->aLineStore[(out->pStoreOrder[step] + offset) % stores];
        const auto missing =
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(full - store->wLines) / perLine);
        std::uint32_t feed =
            static_cast<std::uint32_t>(out->pFeedRows[(step + offset) % stores]) * out->wFeedUnit;
        if (missing * kFinalFeedPerLine <= feed) {
            shift = missing;
            feed -= kFinalFeedPerLine * missing;
        }
        Feed(ctx, feed);
        if (out->pCopies != nullptr) out->pCopies->Settle(store);
        if (HasBlockData(store)) {
            const std::uint32_t lead =
                store->wLeadBlank + static_cast<std::uint32_t>(perLine) * shift;
            const auto trail =
                static_cast<std::uint16_t>((out->bBlockRows - shift) * perLine - store->wLines);
            SendBlock(ctx, out, store, lead, trail);
        }
        ResetLineStore(store);
        CheckHoldBack(ctx);
    }
}

void HoldBackFromHere(EngineContext* ctx) {
    if ((ctx->bOutFlags & kOutBuffering) && !(ctx->bOutFlags & kOutHolding))
        ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags | kOutHolding);
}

void SendVerticalMove(EngineContext* ctx, std::uint32_t n) {
    static constexpr std::uint8_t kFullFeed[] = {kCmdFeed, 0xFF, 0x7F};
    for (std::uint32_t q = n / kMaxFeedCommand; q > 0; --q)
        WriteOutput(ctx, kFullFeed, sizeof kFullFeed);
    std::uint8_t command[3];
    PutLe16(PutByte(command, kCmdFeed), static_cast<std::uint16_t>(n % kMaxFeedCommand));
    WriteOutput(ctx, command, sizeof command);
}

void SendRowBytesCommand(EngineContext* ctx, std::uint16_t n) {
    std::uint8_t command[3];
    PutLe16(PutByte(command, kCmdRowBytes), n);
    WriteOutput(ctx, command, sizeof command);
}

void SendBlockLength(EngineContext* ctx, const LineStore* store, std::uint32_t lead,
                     std::uint32_t trail) {
    const auto content = static_cast<std::uint32_t>(store->pWrite - store->pStart);
    std::uint8_t command[5];
    PutLe32(PutByte(command, kCmdBlockLength), content + lead + trail);
    WriteOutput(ctx, command, sizeof command);
}

void SendBlankRows(EngineContext* ctx, RowOutput* out, std::uint32_t n) {
    // Built in the fill area once, then sent in pieces that fit it.
    const std::uint32_t piece = std::min(n, static_cast<std::uint32_t>(kBandWorkSize));
    std::memset(out->pFillBuf, kBlankRow, piece);
    while (n > 0) {
        const std::uint32_t k = std::min(n, piece);
        WriteOutput(ctx, out->pFillBuf, static_cast<std::int32_t>(k));
        n -= k;
    }
}

bool HasBlockData(const LineStore* store) {
    const std::ptrdiff_t size = store->pWrite - store->pStart;
    if (size == 0) return false;
    if (size > kMaxBlockInkRows) return true;
    return std::any_of(store->pStart, store->pWrite, [](std::uint8_t b) { return b != kBlankRow; });
}

void ResetLineStore(LineStore* store) {
    store->wLines = 0;
    store->wLeadBlank = 0;
    store->pWrite = store->pStart;
}

}  // namespace qn
