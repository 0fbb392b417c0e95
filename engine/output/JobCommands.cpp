// The framing of the printer command stream: job preamble, page setup and
// the flush of a held-back page tail.
#include "engine/output/JobCommands.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "engine/output/CommandBytes.h"
#include "engine/output/OutputBuffer.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/MulDiv.h"
#include "engine/setup/PrintModeTraits.h"
#include "family/FamilyLookups.h"

namespace qn {

namespace {

// Zero blocks that open every job.
constexpr int kPreambleZeroBlocks = 13;

// Margins below this many 600-dpi dots at the top are sent as the printer's
// minimum of 11 on every side.
constexpr int kMinTopMargin = 20;
constexpr int kMinimumMargin = 11;
// Borderless pages extend this far beyond each edge of the paper.
constexpr int kBorderlessOverhang = 106;

// Takes the array by reference so that N counts zero bytes too; a decayed pointer would lose the
// length. Commands of variable length use the overload with an end pointer.
template <std::size_t N>
int Send(EngineContext* ctx, const std::uint8_t (&bytes)[N]) {
    return WriteOutput(ctx, bytes, static_cast<std::int32_t>(N));
}

int Send(EngineContext* ctx, const std::uint8_t* begin, const std::uint8_t* end) {
    return WriteOutput(ctx, begin, static_cast<std::int32_t>(end - begin));
}

// The list only refers to its backing array, which lives as long as the static table it is
// initialized in. A row must not be filled from a temporary list and kept.
struct ResolutionRow {
    std::initializer_list<int> modes;
    std::uint8_t h;
    std::uint8_t v;
};

}  // namespace

// The results of the single sends are not looked at; the caller gets that of the closing flush.
int SendJobStart(EngineContext* ctx) {
    for (int i = 0; i < kPreambleZeroBlocks; ++i) SendZeroBlock(ctx);
    Send(ctx, kEnterSequence);
    Send(ctx, kPrinterReset);
    return FlushOutput(ctx);
}

// Repeats the enter sequence for the page but not the printer reset, which belongs to the job
// start. The two closing sequences follow all the parameter commands, and the flush comes last so
// that it covers the whole setup.
int SendPageSetup(EngineContext* ctx) {
    Send(ctx, kEnterSequence);
    SendResolutionCommand(ctx);
    SendBitDepthCommand(ctx);
    SendCompressionCommand(ctx);
    SendDirectionCommand(ctx);
    SendThicknessCommand(ctx);
    SendMediaCommand(ctx);
    SendPassLayoutCommand(ctx);
    SendPaperSourceCommand(ctx);
    SendPaperSizeCommand(ctx);
    SendMarginsCommand(ctx);
    Send(ctx, kCloseSetupY);
    Send(ctx, kCloseSetupX);
    return FlushOutput(ctx);
}

int SendResolutionCommand(EngineContext* ctx) {
    // 0x525 takes 03 03, unlike its neighbours 0x505 and 0x515.
    static const ResolutionRow kRows[] = {
        {{0x100}, 0x00, 0x00},
        {{0x102, 0x106, 0x132, 0x136}, 0x11, 0x00},
        {{0x103, 0x107, 0x133, 0x137}, 0x02, 0x00},
        {{0x201, 0x205, 0x211, 0x215}, 0x02, 0x01},
        {{0x500, 0x510, 0x520, 0x525}, 0x03, 0x03},
        {{0x505, 0x515}, 0x04, 0x03},
        {{0x600, 0x610, 0x620}, 0x03, 0x04},
        {{0x700, 0x710, 0x720}, 0x03, 0x06},
    };
    const std::uint16_t mode = BaseMode(ctx->wPrintMode);
    // Modes without a row in the table keep 02 02.
    std::uint8_t h = 0x02;
    std::uint8_t v = 0x02;
    for (const ResolutionRow& row : kRows) {
        if (OneOf(mode, row.modes)) {
            h = row.h;
            v = row.v;
            break;
        }
    }
    const std::uint8_t command[] = {kCmdResolution, h, v};
    return Send(ctx, command);
}

std::uint8_t BitDepthByte(std::uint16_t wPrintMode) {
    const bool blackOnly = IsBlackOnly(wPrintMode);
    if (HasTwoBitDots(wPrintMode)) return blackOnly ? 0x30 : 0x31;
    return blackOnly ? 0x00 : 0x10;
}

// Also records the byte in the context as the last depth sent, so a depth command sent by other
// means would leave that field out of step.
int SendBitDepthCommand(EngineContext* ctx) {
    const std::uint8_t b = BitDepthByte(ctx->wPrintMode);
    ctx->bLastBitDepth = b;
    const std::uint8_t command[] = {kCmdBitDepth, b};
    return Send(ctx, command);
}

// Methods 2 and 3 have bytes of their own; every other value is sent as 0x07.
int SendCompressionCommand(EngineContext* ctx) {
    const std::uint8_t m = ctx->nCompressMethod == 3   ? 0x06
                           : ctx->nCompressMethod == 2 ? 0x08
                                                       : 0x07;
    const std::uint8_t command[] = {kCmdCompression, m};
    return Send(ctx, command);
}

int SendDirectionCommand(EngineContext* ctx) {
    // The media type picks which of the two permission flags counts. Type 12 is not in the list,
    // so it follows bBiDirection although it has its own media byte. The byte is inverted in
    // sense: 00 allows both directions, FF does not.
    const bool useSecond = OneOf(ctx->nMediaType, {1, 2, 3, 4, 5, 7, 9, 10, 11, 13});
    const std::uint32_t allowed = useSecond ? ctx->bBiDirection2 : ctx->bBiDirection;
    const std::uint8_t command[] = {kCmdDirection,
                                    allowed != 0 ? std::uint8_t{0x00} : std::uint8_t{0xFF}};
    return Send(ctx, command);
}

// Shares the command letter with SendMediaCommand; the second byte, 04 here and 05 there, tells
// them apart. Thickness 4 is sent like 2, and unknown values as 0.
int SendThicknessCommand(EngineContext* ctx) {
    std::uint8_t t = 0x00;
    switch (ctx->wThickness) {
        case 1:
            t = 0x01;
            break;
        case 2:
            t = 0x02;
            break;
        case 3:
            t = 0x03;
            break;
        case 4:
            t = 0x02;
            break;
        default:
            break;
    }
    const std::uint8_t command[] = {kCmdMediaInfo, 0x04, t};
    return Send(ctx, command);
}

int SendMediaCommand(EngineContext* ctx) {
    const std::uint8_t command[] = {kCmdMediaInfo, 0x05, family::MediaByteOf(ctx->nMediaType)};
    return Send(ctx, command);
}

int SendPassLayoutCommand(EngineContext* ctx) {
    std::uint8_t a = 0x00;
    std::uint8_t b = 0x5D;
    // The lookup runs only after the check has found a row; a mode and method pair without one
    // sends the defaults 00 5D.
    if (HasRasterMethod(ctx->wPrintMode, ctx->nRasterMethod)) {
        const RasterMethod& row = FindRasterMethod(ctx->wPrintMode, ctx->nRasterMethod);
        a = row.bPassA;
        b = row.bPassB;
    }
    const std::uint8_t command[] = {kCmdPassLayout, 0x80, a, b};
    return Send(ctx, command);
}

int SendPaperSourceCommand(EngineContext* ctx) {
    const std::uint8_t s = ctx->wPaperSource == 1 ? 0x01 : ctx->wPaperSource == 2 ? 0x02 : 0x03;
    const std::uint8_t command[] = {kCmdPaperSource, s};
    return Send(ctx, command);
}

int SendPaperSizeCommand(EngineContext* ctx) {
    std::uint8_t command[4];
    std::uint8_t* p = PutByte(command, kCmdPaperSize);
    if (ctx->wPaperSize == kUserPaperSize) {
        // A paper of its own size: its width in 1/90 inch.
        p = PutByte(p, 0xFF);
        p = PutLe16(p, static_cast<std::uint16_t>(MulDiv(ctx->wPaperWidthMm10, 90, 254)));
        return Send(ctx, command, p);
    }
    // A code the printer does not know goes out as Letter's.
    const family::PaperCode* row = family::FindPaperCode(ctx->wPaperSize);
    p = PutByte(p, row != nullptr ? row->bSizeByte : std::uint8_t{0x00});
    return Send(ctx, command, p);
}

// Works in 600-dpi dots. The steps build on each other: the minimum replaces the measured margins
// first, then the mirror pad and the borderless overhang are subtracted from whatever that left.
int SendMarginsCommand(EngineContext* ctx) {
    int top = -ctx->nOffsetY;
    int bottom = ctx->nPaperHeight600 - ctx->nPrintBottom;
    int left = -ctx->nOffsetX;
    int right = ctx->nPaperWidth600 - ctx->nPrintRight;
    // Only the top margin is tested, yet all four are replaced: a top of 19 makes every side 11,
    // while 20 keeps the measured values.
    if (top < kMinTopMargin) {
        top = bottom = left = right = kMinimumMargin;
    }
    if (ctx->bMirror != 0 && ctx->wDpi != 0) {
        // A mirrored line is sent from its right end, padded to whole 16-dot
        // groups; the pad moves the left margin.
        const int w = MulDiv(ctx->nPrintRight, ctx->wDpi, 600);
        const int r = w % 16;
        const int pad = r == 0 ? 0 : 16 - r;
        left -= MulDiv(pad, 600, ctx->wDpi);
    }
    // Must come after the minimum is applied, or the negative margins would be replaced by it. A
    // minimum of 11 becomes -95 here.
    if (ctx->nRasterMethod & kRasterBorderless) {
        top -= kBorderlessOverhang;
        bottom -= kBorderlessOverhang;
        left -= kBorderlessOverhang;
        right -= kBorderlessOverhang;
    }
    std::uint8_t command[9];
    std::uint8_t* p = PutByte(command, kCmdMargins);
    // Nine bytes hold the letter and four 16-bit values. Negative margins go out in two's
    // complement, so -95 is sent as A1 FF.
    for (int value : {top, bottom, left, right}) p = PutLe16(p, static_cast<std::uint16_t>(value));
    return Send(ctx, command, p);
}

void ComputeTailStart(EngineContext* ctx) {
    // Printable length in 150-dpi lines; the last 282 of them (1.88 inch) of
    // a page are held back.
    constexpr std::uint32_t kHeldLines = 282;
    const std::uint32_t lines = static_cast<std::uint32_t>(ctx->nPrintBottom) / 4;
    // The comparison keeps the unsigned subtraction from wrapping; a page of 282 lines or fewer
    // gets 0, so its tail starts at the top. For nPrintBottom 6600, lines is 1650 and the tail
    // starts 1368 lines down, scaled by kFeedPerDraftLine.
    ctx->nTailStart = lines >= kHeldLines ? kFeedPerDraftLine * (lines - kHeldLines) : 0;
}

// Ends holding and sends the marker ahead of the held bytes, even when nothing is held or no page
// buffer exists. The buffer stays allocated; only the write pointer goes back to its start, so the
// same bytes are not sent twice. The result is 1 on every path and says nothing about the writes.
int FlushPageTail(EngineContext* ctx) {
    ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags & ~kOutHolding);
    if (!(ctx->bOutFlags & kOutFinalFlush)) Send(ctx, kTailMarker);
    if (ctx->pPageBuffer == nullptr || ctx->pPageWrite == nullptr) return 1;
    const std::ptrdiff_t held = ctx->pPageWrite - ctx->pPageBuffer;
    if (held > 0) {
        WriteOutput(ctx, ctx->pPageBuffer, static_cast<std::int32_t>(held));
        ctx->pPageWrite = ctx->pPageBuffer;
    }
    return 1;
}

// Does nothing unless the job is buffering, so a second call has no effect. The final flag has to
// be set before FlushPageTail, since it suppresses the marker that announces more pages; both
// flags are cleared afterwards.
void FlushLastPage(EngineContext* ctx) {
    if (!(ctx->bOutFlags & kOutBuffering)) return;
    ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags | kOutFinalFlush);
    FlushPageTail(ctx);
    ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags & ~(kOutBuffering | kOutFinalFlush));
}

}  // namespace qn
