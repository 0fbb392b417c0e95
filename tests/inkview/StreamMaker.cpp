// Test jobs made with the engine's own senders, routers and encoder, their dots kept.
#include "StreamMaker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/output/CommandBytes.h"
#include "engine/output/JobCommands.h"
#include "engine/output/LineOutput.h"
#include "engine/output/OutputBuffer.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"
#include "tests/support/OutputCapture.h"

namespace qn::inkview::test {

namespace {

// Source lines per band; a page of 900 source lines goes out as bands of 512 and 388.
constexpr int kBandHeight = 512;

}  // namespace

// Replaces the old level instead of merging with it, so level 0 clears a dot. Coordinates are not
// checked: ink, line and x must lie within the page.
void DotPage::SetDot(int ink, int line, int x, int level) {
    std::uint8_t* row = Row(ink, line);
    if (nBitsPerPixel == 2) {
        // The leftmost pixel sits in the highest bits: x = 5 gives byte 1, shift 4.
        const int shift = 6 - 2 * (x % 4);
        row[x / 4] =
            static_cast<std::uint8_t>((row[x / 4] & ~(3 << shift)) | ((level & 3) << shift));
    } else {
        const int bit = 7 - x % 8;
        row[x / 8] =
            static_cast<std::uint8_t>((row[x / 8] & ~(1 << bit)) | ((level ? 1 : 0) << bit));
    }
}

// The source width is rounded up to whole bytes before scaling: 37 pixels take 5 bytes, times the
// mode's row factor, and twice that for two-bit dots.
int RowBytesOf(const JobSpec& spec) {
    return (spec.nWidth + 7) / 8 * RowFactor(spec.wPrintMode) *
           (HasTwoBitDots(spec.wPrintMode) ? 2 : 1);
}

DotPage BlankPage(const JobSpec& spec) {
    DotPage page;
    page.nLines = spec.nSourceLines * OutputLinesPerSourceLine(spec.wPrintMode);
    page.nRowBytes = RowBytesOf(spec);
    page.nBitsPerPixel = HasTwoBitDots(spec.wPrintMode) ? 2 : 1;
    for (Bytes& plane : page.aPlane)
        plane.assign(static_cast<std::size_t>(page.nLines) * page.nRowBytes, 0);
    return page;
}

void AddCorners(DotPage& page) {
    const int maxLevel = page.nBitsPerPixel == 2 ? 3 : 1;
    const int last = page.Width() - 1;
    for (int ink = 0; ink < 4; ++ink) {
        // The modulo keeps every level between 1 and maxLevel, so no corner stays blank. With
        // two-bit dots the inks get levels 1, 2, 3, 1 here; with one-bit dots all get 1.
        page.SetDot(ink, 0, 0, 1 + (ink % maxLevel));
        page.SetDot(ink, 0, last, 1 + ((ink + 1) % maxLevel));
        page.SetDot(ink, page.nLines - 1, 0, 1 + ((ink + 2) % maxLevel));
        page.SetDot(ink, page.nLines - 1, last, maxLevel);
    }
}

void AddStripes(DotPage& page) {
    const int maxLevel = page.nBitsPerPixel == 2 ? 3 : 1;
    for (int y = 0; y < page.nLines; ++y)
        for (int ink = 0; ink < 4; ++ink) {
            // Horizontal stripes of each ink on their own period, and one
            // vertical stripe per ink.
            if ((y / (ink + 2)) % 3 == 0)
                for (int x = ink; x < page.Width(); x += 5)
                    page.SetDot(ink, y, x, 1 + (y + x) % maxLevel);
            // Drawn after the horizontal stripes, so it overrides their level. The columns are 3,
            // 10, 17 and 24, which needs a page at least 25 pixels wide.
            page.SetDot(ink, y, 3 + 7 * ink, maxLevel);
        }
}

// Sets about one dot in nine at a random non-zero level and leaves the others as they were. Both
// line limits are inclusive and clamped to the page. Taking the generator's raw output, whose
// sequence the standard fixes, makes a seed repeatable across libraries.
void AddRandomDots(DotPage& page, unsigned seed, int firstLine, int lastLine) {
    std::mt19937 rng(seed);
    const int maxLevel = page.nBitsPerPixel == 2 ? 3 : 1;
    for (int y = std::max(firstLine, 0); y <= std::min(lastLine, page.nLines - 1); ++y)
        for (int ink = 0; ink < 4; ++ink)
            for (int x = 0; x < page.Width(); ++x)
                if (rng() % 9 == 0)
                    page.SetDot(ink, y, x,
                                1 + static_cast<int>(rng() % static_cast<unsigned>(maxLevel)));
}

// Reflects the full row width, padding included: a 40-pixel row made from 37 source pixels sends
// column 0 to 39, not 36.
DotPage Mirrored(const DotPage& page, std::uint16_t wPrintMode) {
    DotPage out = page;
    (void)wPrintMode;
    const int w = page.Width();
    for (int ink = 0; ink < 4; ++ink)
        for (int y = 0; y < page.nLines; ++y) {
            // The row starts as a copy of the source and only non-zero dots are written below, so
            // old dots would survive without this clearing.
            std::fill_n(out.Row(ink, y), page.nRowBytes, 0);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t b = page.Row(ink, y)[x * page.nBitsPerPixel / 8];
                const int level =
                    page.nBitsPerPixel == 2 ? (b >> (6 - 2 * (x % 4))) & 3 : (b >> (7 - x % 8)) & 1;
                if (level) out.SetDot(ink, y, w - 1 - x, level);
            }
        }
    return out;
}

Bytes MakeJob(const JobSpec& spec, const std::vector<DotPage>& pages) {
    EngineContext ctx{};
    ctx.wPrintMode = spec.wPrintMode;
    ctx.nRasterMethod = spec.nRasterMethod;
    ctx.nCompressMethod = 3;
    ctx.nHalftoneMethod = 2;
    ctx.nMediaType = spec.nMediaType;
    ctx.bMirror = spec.bMirror ? 1 : 0;
    ctx.bBiDirection = ctx.bBiDirection2 = 1;
    ctx.wPaperSource = 1;
    ctx.wPaperSize = kPaperA4;
    ctx.wPaperWidthMm10 = 2100;
    ctx.nOffsetX = ctx.nOffsetY = -71;
    ctx.nPrintRight = 4889;
    ctx.nPrintBottom = spec.nPrintBottom;
    ctx.nPaperWidth600 = 4960;
    ctx.nPaperHeight600 = 7016;
    ctx.wDpi = static_cast<std::int16_t>(ClassDpi(spec.wPrintMode));
    ctx.nColorMode = (spec.wPrintMode & kModeMono) ? kColorModeMono : kColorModeColor;

    const RasterMethod& row = FindRasterMethod(spec.wPrintMode, spec.nRasterMethod);
    // One store for each step of the chosen raster method. The context holds raw pointers into
    // these vectors, so they must neither be resized nor go out of scope before the job is
    // finished.
    std::vector<Bytes> stores(
        row.wSteps,
        Bytes(HasDoubledOutputLines(spec.wPrintMode) ? kWideLineStoreUnit : kLineStoreUnit));
    for (std::size_t i = 0; i < stores.size(); ++i)
        ctx.aLineStore[i].pStart = ctx.aLineStore[i].pWrite = stores[i].data();
    Bytes bandLine(kBandLineSize), work(kBandWorkSize), work2(kBandWorkSize);
    ctx.pBandLine = bandLine.data();
    ctx.pBandWork = work.data();
    ctx.pBandWork2 = work2.data();

    BandInfo band{};
    band.nWidth = spec.nWidth;
    band.nKind = kBandKindRgb;

    const int stride = PlaneBytes(spec.wPrintMode);
    const int perSource = OutputLinesPerSourceLine(spec.wPrintMode);
    const int chunk = ChunkLines(spec.wPrintMode);

    // Declared outside the condition because the context keeps pointing into it until the last
    // flush.
    Bytes pageBuffer;
    if (spec.bHoldBack) {
        pageBuffer.assign(static_cast<std::size_t>(kPageBufferSize), 0);
        ctx.pPageBuffer = ctx.pPageWrite = pageBuffer.data();
        ctx.bOutFlags = kOutBuffering | kOutFirstPage;
    }

    qn::test::OutputCapture capture;
    SendJobStart(&ctx);
    for (const DotPage& page : pages) {
        // As the start-page callback: the previous page's tail, then this
        // page's hold-back position.
        if (ctx.bOutFlags & kOutBuffering) {
            // The first page has no predecessor whose tail could be flushed, so it only drops its
            // flag; each later page flushes before the new tail position is computed.
            if (ctx.bOutFlags & kOutFirstPage)
                ctx.bOutFlags = static_cast<std::uint8_t>(ctx.bOutFlags & ~kOutFirstPage);
            else
                FlushPageTail(&ctx);
            ComputeTailStart(&ctx);
        }
        SendPageSetup(&ctx);
        // Phase 1 lasts through the first chunk of the page, 0 covers the remaining chunks, and 2
        // marks the page-end call.
        ctx.wOutputPhase = 1;
        ctx.nPaperPos = 0;
        ctx.wBlockRows = 0;
        ctx.nBlockStep = 0;
        for (std::size_t i = 0; i < stores.size(); ++i) ResetLineStore(&ctx.aLineStore[i]);
        const int sourceLines = page.nLines / perSource;
        for (int bandStart = 0; bandStart < sourceLines; bandStart += kBandHeight) {
            const int lines = std::min(kBandHeight, sourceLines - bandStart);
            band.nLines = lines;
            SendBitDepthCommand(&ctx);
            for (int first = 0; first < lines; first += chunk) {
                const int n = std::min(lines - first, chunk);
                // A short last chunk, or rows narrower than the stride, would otherwise leave dots
                // of the previous chunk in the buffer.
                std::fill(bandLine.begin(), bandLine.end(), 0);
                int ink = 0;
                for (int i = 0; i < n * perSource; ++i) {
                    const int line = (bandStart + first) * perSource + i;
                    for (int p = 0; p < 4; ++p) {
                        std::uint8_t* dst =
                            bandLine.data() + static_cast<std::size_t>((i * 4 + p) * stride);
                        std::memcpy(dst, page.Row(p, line),
                                    static_cast<std::size_t>(page.nRowBytes));
                        // One flag serves the whole chunk: a single non-zero byte in any plane of
                        // any line sets it.
                        if (std::any_of(dst, dst + page.nRowBytes,
                                        [](std::uint8_t b) { return b != 0; }))
                            ink = 1;
                    }
                }
                OutputBandRows(&ctx, n, &band, ink);
                ctx.wOutputPhase = 0;
            }
        }
        ctx.wOutputPhase = 2;
        // Passes no new lines; the call is there for the page end alone, and must come before the
        // form feed.
        OutputBandRows(&ctx, 0, &band, 1);
        ctx.wOutputPhase = 1;
        if (ctx.bOutFlags & kOutHolding)
            WriteOutput(&ctx, kHeldFormFeed, sizeof kHeldFormFeed);
        else
            WriteOutput(&ctx, kFormFeed, sizeof kFormFeed);
    }
    // The last page has no following page to flush its tail, so this happens here, ahead of the
    // reset that closes the stream.
    FlushLastPage(&ctx);
    WriteOutput(&ctx, kPrinterReset, sizeof kPrinterReset);
    FlushOutput(&ctx);
    return capture.Take();
}

}  // namespace qn::inkview::test
