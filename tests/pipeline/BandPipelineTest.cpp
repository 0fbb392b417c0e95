// The band pipeline against recording stand-ins for the stages around it: the
// halftone selection, colour preparation, the line kernel and the raster
// output. The test binary links the pipeline alone, so every call it makes to
// those stages is visible here.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/pipeline/BandPipeline.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "tests/pipeline/PipelineStubs.h"

namespace qn {
namespace {

// The halftone output area.
constexpr auto kBandLineBytes = static_cast<std::size_t>(kBandLineSize);

using test::Recorder;

// An all-white RGB band with optional padding bytes (0x00) after each line.
struct WhiteBand {
    // The initialiser list relies on the members' declaration order: lineBytes is declared first,
    // so pixels can be sized from it. With width 40, 8 lines and padding 5, a line takes 3 * 40 +
    // 5 = 125 bytes and the buffer 1000.
    WhiteBand(int width, int lines, int padding = 0)
        : lineBytes(width * 3 + padding), pixels(static_cast<std::size_t>(lineBytes) * lines) {
        for (int y = 0; y < lines; ++y) {
            for (int i = 0; i < lineBytes; ++i) {
                // Padding is 0x00, so a scan that read past the last pixel, or stepped by width *
                // 3 instead of nLineBytes, would meet bytes that count as ink and report a wrong
                // edge.
                pixels[static_cast<std::size_t>(y * lineBytes + i)] = i < width * 3 ? 0xFF : 0x00;
            }
        }
        info.nWidth = width;
        info.nLines = lines;
        info.nPixels = width * lines;
        // The pointers refer to the heap buffer of this object's vector. Moving a WhiteBand keeps
        // that buffer, so they stay valid; a copy would still point at the source's pixels.
        info.pData = pixels.data();
        info.pDataCur = pixels.data();
        info.nLineBytes = lineBytes;
        info.nKind = kBandKindRgb;
        info.wDone = 0;
    }
    // The default colour differs from white in green alone, so a scan has to look at more than the
    // first channel to see it.
    void Ink(int x, int y, std::uint8_t r = 0xFF, std::uint8_t g = 0x00, std::uint8_t b = 0xFF) {
        // Pixel (12, 3) in the 125-byte lines above starts at byte 3 * 125 + 12 * 3 = 411.
        std::uint8_t* p = &pixels[static_cast<std::size_t>(y * lineBytes + x * 3)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    int lineBytes;
    std::vector<std::uint8_t> pixels;
    BandInfo info{};
};

// The scans exactly as the printer's rules read: column by column, with the
// band's last line never counting, the start scan never counting the last
// column and the end scan never examining column nWidth - 2.
bool WhiteAt(const BandInfo& band, int x, int y) {
    const std::uint8_t* p = band.pData + y * band.nLineBytes + x * 3;
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
}
// Walking columns on the outside makes the first hit the leftmost one, whatever line it is on.
// Without a hit the result is nWidth, and *ink tells that apart from a found column.
int ReferenceStartX(const BandInfo& band, bool* ink) {
    for (int x = 0; x < band.nWidth; ++x) {
        for (int y = 0; y < band.nLines; ++y) {
            // In a band of one line, y = 0 is already the last line, so each pixel is skipped and
            // the band counts as blank.
            if (y != band.nLines - 1 && x != band.nWidth - 1 && !WhiteAt(band, x, y)) {
                *ink = true;
                return x;
            }
        }
    }
    *ink = false;
    return band.nWidth;
}
// The result is one past the last inked column, so end minus start is the span's width. 0 means no
// ink was found.
int ReferenceEndX(const BandInfo& band, bool* ink) {
    for (int x = band.nWidth; x >= 1; --x) {
        for (int y = 0; y < band.nLines; ++y) {
            // The guard compares x, but the pixel looked at is x - 1. At width 40, x = 40 tests
            // column 39, x = 39 is skipped and x = 38 tests column 37, so ink in column 38 alone
            // goes unseen here although the start scan finds it.
            if (y != band.nLines - 1 && x != band.nWidth - 1 && !WhiteAt(band, x - 1, y)) {
                *ink = true;
                return x;
            }
        }
    }
    *ink = false;
    return 0;
}

struct Pixel {
    int x;
    int y;
};

// startX is the first inked column and endX is one past the last, so a single dot in column 12
// gives 12 and 13. A scan without a hit gives the width for the start and 0 for the end.
struct ScanCase {
    const char* name;
    int width;
    int lines;
    std::vector<Pixel> ink;
    bool startInk;
    int startX;
    bool endInk;  // only looked at when startInk
    int endX;
};

// The rows pin where the two scans disagree. Dots in columns 20 and 38 give an end of 21, because
// the end scan passes over 38; dots in columns 4 and 39 give 40, because the last column does
// count there.
TEST(InkEdgeScan, EdgesOfTheBand) {
    const std::vector<ScanCase> cases = {
        {"white", 40, 8, {}, false, 40, false, 0},
        {"only the last line", 40, 8, {{5, 7}, {30, 7}}, false, 40, false, 0},
        {"only the last column", 40, 8, {{39, 0}, {39, 3}}, false, 40, false, 0},
        {"last column in the last line", 40, 8, {{39, 7}}, false, 40, false, 0},
        {"one pixel inside", 40, 8, {{12, 3}}, true, 12, true, 13},
        {"first column, first line", 40, 8, {{0, 0}}, true, 0, true, 1},
        {"the column before the last alone", 40, 8, {{38, 2}}, true, 38, false, 0},
        {"column before the last and one left of it",
         40,
         8,
         {{38, 2}, {20, 5}},
         true,
         20,
         true,
         21},
        {"the last column counts for the end", 40, 8, {{4, 1}, {39, 6}}, true, 4, true, 40},
        {"the end scan ignores the last line", 40, 8, {{4, 1}, {30, 7}}, true, 4, true, 5},
        {"leftmost ink found on a lower line",
         40,
         8,
         {{25, 0}, {9, 6}, {17, 2}},
         true,
         9,
         true,
         26},
        {"a band of one line has no ink", 40, 1, {{10, 0}}, false, 40, false, 0},
        {"a band one pixel wide has no ink", 1, 8, {{0, 0}}, false, 1, false, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Five padding bytes make the line length no multiple of three, so a wrong stride also
        // shifts the channels.
        WhiteBand band(c.width, c.lines, /*padding=*/5);
        for (const Pixel& p : c.ink) {
            band.Ink(p.x, p.y);
        }
        EngineContext ctx{};
        ctx.bBandHasInk = c.startInk ? 0 : 1;  // the scan must clear a stale bit
        EXPECT_EQ(FindInkStartX(&ctx, &band.info), c.startX);
        EXPECT_EQ(ctx.bBandHasInk & 1, c.startInk ? 1 : 0);
        // The end scan runs after a successful start scan only, the same order RunBand uses.
        if (c.startInk) {
            EXPECT_EQ(FindInkEndX(&ctx, &band.info), c.endX);
            // The end scan writes the flag again: with ink in column 38 alone the start scan sets
            // the bit and the end scan clears it, which leaves the band blank.
            EXPECT_EQ(ctx.bBandHasInk & 1, c.endInk ? 1 : 0);
        }
    }
}

TEST(InkEdgeScan, AnyChannelBelowFullMakesInkAndOtherFlagBitsStay) {
    WhiteBand band(16, 4);
    band.Ink(6, 1, 0xFF, 0xFF, 0xFE);
    EngineContext ctx{};
    // Bit 8 is set beforehand and bit 0 is clear. Both scans may touch bit 0 alone, hence 0x0101
    // at the end.
    ctx.bBandHasInk = 0x0100;
    EXPECT_EQ(FindInkStartX(&ctx, &band.info), 6);
    EXPECT_EQ(FindInkEndX(&ctx, &band.info), 7);
    EXPECT_EQ(ctx.bBandHasInk, 0x0101);
}

// Line-by-line scanning must find what the column-by-column rules find.
TEST(InkEdgeScan, AgreesWithTheColumnRulesOnRandomBands) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        // Narrow bands, and wide ones whose lines span many of the blocks
        // the scans test at once.
        const int width = 1 + static_cast<int>(rng() % (round % 2 == 0 ? 60 : 300));
        const int lines = 1 + static_cast<int>(rng() % 12);
        WhiteBand band(width, lines, static_cast<int>(rng() % 4));
        const int dots = static_cast<int>(rng() % 4);
        for (int i = 0; i < dots; ++i) {
            band.Ink(static_cast<int>(rng() % static_cast<unsigned>(width)),
                     static_cast<int>(rng() % static_cast<unsigned>(lines)));
        }
        // Edge columns more often than chance would pick them.
        if (rng() % 3 == 0 && width >= 2) {
            band.Ink(width - 2, static_cast<int>(rng() % static_cast<unsigned>(lines)));
        }
        if (rng() % 3 == 0) {
            band.Ink(width - 1, static_cast<int>(rng() % static_cast<unsigned>(lines)));
        }
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " width " << width << " lines " << lines);
        bool refStartInk = false;
        bool refEndInk = false;
        const int refStart = ReferenceStartX(band.info, &refStartInk);
        const int refEnd = ReferenceEndX(band.info, &refEndInk);
        EngineContext ctx{};
        EXPECT_EQ(FindInkStartX(&ctx, &band.info), refStart);
        EXPECT_EQ((ctx.bBandHasInk & 1) != 0, refStartInk);
        EXPECT_EQ(FindInkEndX(&ctx, &band.info), refEnd);
        EXPECT_EQ((ctx.bBandHasInk & 1) != 0, refEndInk);
        if (refStartInk && refEndInk) {
            EXPECT_GT(refEnd, refStart);  // the kernel never gets an empty or negative span
        }
    }
}

// A page context with the halftone output area and band position set.
struct BandPipeline : ::testing::Test {
    // One band with index 0 is both the first and the last of the page, so a single RunBand goes
    // through the page reset and the page-end call. Mode 0x300 gives chunks of 16 lines.
    void SetUp() override {
        test::ResetRecorder();
        ctx.pBandLine = bandLine.data();
        ctx.wBandCount = 1;
        ctx.wBandIndex = 0;
        ctx.wPrintMode = 0x300;
    }
    // Runs the band callback's part: the scans, then ProcessBand.
    void RunBand(WhiteBand& band) {
        ctx.wInkStartX = static_cast<std::uint16_t>(FindInkStartX(&ctx, &band.info));
        // For a blank band wInkEndX keeps its old value, so ProcessBand has to go by the flag and
        // not by the two edges.
        if ((ctx.bBandHasInk & 1) != 0) {
            ctx.wInkEndX = static_cast<std::uint16_t>(FindInkEndX(&ctx, &band.info));
        }
        ProcessBand(&ctx, &band.info);
    }
    std::vector<int> KernelChunks() const {
        std::vector<int> sizes;
        for (const auto& call : test::recorder.kernelCalls) {
            sizes.push_back(call.nLineCount);
        }
        return sizes;
    }
    std::vector<int> OutputChunks() const {
        std::vector<int> sizes;
        for (const auto& call : test::recorder.outputCalls) {
            // Phase 2 marks the page-end call, which carries no rows and would add a 0 to the list
            // of chunk sizes.
            if (call.nPhase != 2) {
                sizes.push_back(call.nLines);
            }
        }
        return sizes;
    }
    std::vector<std::uint8_t> bandLine = std::vector<std::uint8_t>(kBandLineBytes, 0xEE);
    EngineContext ctx{};
};

// Expands pairs of count and size, so {{32, 16}} becomes thirty-two chunks of 16 lines, which is
// 512 lines.
std::vector<int> Chunks(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> sizes;
    for (const auto& [count, size] : runs) {
        sizes.insert(sizes.end(), static_cast<std::size_t>(count), size);
    }
    return sizes;
}

TEST_F(BandPipeline, ChunkSizesFollowThePrintModeClass) {
    struct Case {
        std::uint16_t mode;
        int lines;
        std::vector<int> chunks;
    };
    // A chunk is 16 or 4 lines and the last one takes the remainder: 33 lines give 16, 16 and 1,
    // and 10 lines in a mode with chunks of 4 give 4, 4 and 2.
    const std::vector<Case> cases = {
        {0x300, 512, Chunks({{32, 16}})},
        {0x600, 512, Chunks({{128, 4}})},
        {0x300, 33, {16, 16, 1}},
        {0x107, 40, {16, 16, 8}},
        {0x2500, 10, {4, 4, 2}},  // the multi-level bit does not change the chunk
        {0x5700, 4, {4}},         // nor do the mono bits
        {0x505, 8, {4, 4}},
        {0x2205, 17, {16, 1}},
        {0x530, 20, {16, 4}},  // not a doubled mode: chunks of 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "mode 0x" << c.mode << std::dec << ", " << c.lines << " lines");
        // The cases share one fixture object, so the recorder must be emptied by hand. The mode is
        // assigned afterwards because SetUp puts 0x300 back.
        SetUp();
        ctx.wPrintMode = c.mode;
        WhiteBand band(64, c.lines);
        band.Ink(3, 0);
        band.Ink(40, 0);
        RunBand(band);
        EXPECT_EQ(KernelChunks(), c.chunks);
        EXPECT_EQ(OutputChunks(), c.chunks);
        int first = 0;
        for (const auto& call : test::recorder.kernelCalls) {
            // The chunks must join without gap or overlap: for 33 lines the first lines are 0, 16
            // and 32.
            EXPECT_EQ(call.nFirstLine, first);
            EXPECT_EQ(call.nStartX, 3);
            EXPECT_EQ(call.nCountX, 38);
            first += call.nLineCount;
        }
    }
}

TEST_F(BandPipeline, BandWithoutInkSkipsTheKernelButStillFeeds) {
    WhiteBand band(64, 40);
    band.Ink(10, 39);  // last line only: not counted
    band.Ink(63, 5);   // last column only: not counted
    RunBand(band);
    EXPECT_TRUE(test::recorder.kernelCalls.empty());
    EXPECT_EQ(OutputChunks(), (std::vector<int>{16, 16, 8}));
    for (const auto& call : test::recorder.outputCalls) {
        // The page-end call reports ink 1 even on a blank page, so it is left out of this check.
        if (call.nPhase != 2) {
            EXPECT_EQ(call.nInk, 0);
        }
    }
    // Selection and colour preparation run for a blank band as well, once per band and not once
    // per chunk.
    EXPECT_EQ(test::recorder.selectCalls, 1);
    EXPECT_EQ(test::recorder.prepareCalls, 1);
}

TEST_F(BandPipeline, SelectionAndColourRunBeforeTheKernelAndTheSelectedKernelIsUsed) {
    ctx.pfnLineKernel = nullptr;  // only the selection provides it
    WhiteBand band(32, 16);
    band.Ink(1, 1);
    RunBand(band);
    // A band of 16 lines is a single chunk in mode 0x300. The assertion guards the indexing below.
    ASSERT_EQ(test::recorder.kernelCalls.size(), 1u);
    EXPECT_EQ(test::recorder.kernelCalls[0].nSelectCallsBefore, 1);
    EXPECT_EQ(test::recorder.kernelCalls[0].nPrepareCallsBefore, 1);
}

// The selection decides the dot depth of the band; "I" follows it at once,
// before the colour set-up and the first chunk.
TEST_F(BandPipeline, BitDepthCommandFollowsTheSelection) {
    ctx.wPrintMode = 0x0300;
    test::recorder.selectAddsModeBits = 0x2000;
    WhiteBand band(32, 16);
    band.Ink(1, 1);
    RunBand(band);
    ASSERT_EQ(test::recorder.bitDepthCalls.size(), 1u);
    EXPECT_EQ(test::recorder.bitDepthCalls[0].wPrintMode, 0x2300);
    EXPECT_EQ(test::recorder.bitDepthCalls[0].nSelectCallsBefore, 1);
    EXPECT_EQ(test::recorder.bitDepthCalls[0].nPrepareCallsBefore, 0);
}

TEST_F(BandPipeline, PageOfThreeBandsOutputPhasesAndPageEnd) {
    ctx.wBandCount = 3;
    const int heights[] = {512, 512, 33};
    std::vector<WhiteBand> bands;
    for (int h : heights) {
        // The vector may reallocate while it grows. The bands' pixel pointers survive that as long
        // as the elements are moved and not copied.
        bands.emplace_back(48, h);
    }
    bands[1].Ink(20, 100);
    for (int i = 0; i < 3; ++i) {
        ctx.wBandIndex = static_cast<std::uint16_t>(i);
        RunBand(bands[static_cast<std::size_t>(i)]);
    }
    const auto& calls = test::recorder.outputCalls;
    // At 16 lines a chunk, 512 lines make 32 calls and 33 lines make 3; the page-end call is the
    // last one.
    ASSERT_EQ(calls.size(), 32u + 32u + 3u + 1u);
    EXPECT_EQ(calls.front().nPhase, 1);  // the page's first chunk
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].nPhase, 0) << "call " << i;
    }
    // The page-end call: no rows, ink 1, after the last band's chunks only.
    EXPECT_EQ(calls.back().nPhase, 2);
    EXPECT_EQ(calls.back().nLines, 0);
    EXPECT_EQ(calls.back().nInk, 1);
    EXPECT_EQ(calls.back().nBandIndex, 2);
    EXPECT_EQ(ctx.wOutputPhase, 1);  // ready for the next page
    // Only the inked band called the kernel; every band sent "I".
    EXPECT_EQ(test::recorder.kernelCalls.size(), 32u);
    EXPECT_EQ(test::recorder.bitDepthCalls.size(), 3u);
}

TEST_F(BandPipeline, FirstBandResetsThePageOutput) {
    // Leftovers of an earlier page. Each must be back at its starting value by the time the first
    // chunk reaches the output stage.
    ctx.nPaperPos = 12345;
    ctx.wBlockRows = 7;
    ctx.nBlockStep = 3;
    ctx.wInkOnPage = 1;
    ctx.wOutputPhase = 0;
    test::recorder.lineStoreCount = 4;
    ctx.wBandCount = 2;
    WhiteBand band(16, 4);
    RunBand(band);
    ASSERT_FALSE(test::recorder.outputCalls.empty());
    // This reference points into the recorder, so it must not be used after the ResetRecorder call
    // further down.
    const auto& first = test::recorder.outputCalls.front();
    EXPECT_EQ(first.nPhase, 1);
    EXPECT_EQ(first.nPaperPos, 0u);
    EXPECT_EQ(first.wBlockRows, 0);
    EXPECT_EQ(first.nBlockStep, 0);
    EXPECT_EQ(first.wInkOnPage, 0);
    std::vector<const LineStore*> expected;
    for (std::size_t i = 0; i < 4; ++i) {
        // Comparing addresses checks which stores were reset and in what order: the first four of
        // aLineStore, as lineStoreCount asks.
        expected.push_back(&ctx.aLineStore[i]);
    }
    EXPECT_EQ(test::recorder.resetStores, expected);

    // A later band of the same page leaves the output state alone.
    test::ResetRecorder();
    ctx.wBandIndex = 1;
    ctx.nPaperPos = 999;
    RunBand(band);
    EXPECT_TRUE(test::recorder.resetStores.empty());
    EXPECT_EQ(test::recorder.outputCalls.front().nPhase, 0);
    EXPECT_EQ(test::recorder.outputCalls.front().nPaperPos, 999u);
}

TEST_F(BandPipeline, BlankPagesDecideTheMethodAfreshAfterEveryBand) {
    ctx.wBandCount = 3;
    test::recorder.selectSetsMethod = 2;
    WhiteBand blank(32, 16);
    WhiteBand inked(32, 16);
    inked.Ink(4, 4);

    ctx.wBandIndex = 0;
    RunBand(blank);
    EXPECT_EQ(ctx.wInkOnPage, 0);
    EXPECT_EQ(ctx.nHalftoneMethod, 0);

    ctx.wBandIndex = 1;
    test::recorder.kernelResult = 0x05;
    RunBand(inked);
    EXPECT_EQ(ctx.wInkOnPage, 0x05);
    EXPECT_EQ(ctx.nHalftoneMethod, 2);  // kept once the page has ink
    // The flag is dropped when the band is done, so it cannot carry over into the next one.
    EXPECT_EQ(ctx.bBandHasInk, 0);

    ctx.wBandIndex = 2;
    test::recorder.kernelResult = 0x10;
    RunBand(inked);
    // Kernel results are ORed over the page: 0x05 | 0x10 = 0x15.
    EXPECT_EQ(ctx.wInkOnPage, 0x15);
    EXPECT_EQ(ctx.nHalftoneMethod, 2);
}

TEST_F(BandPipeline, KernelThatSetsNoDotLeavesThePageBlank) {
    test::recorder.selectSetsMethod = 1;
    // The kernel runs for all three chunks, 16, 16 and 8 lines, but reports no dot. Ink on the
    // page follows that report and not the scan's flag, so the method is reset as on a blank page.
    test::recorder.kernelResult = 0;
    WhiteBand band(32, 40);
    band.Ink(4, 4);
    RunBand(band);
    EXPECT_EQ(test::recorder.kernelCalls.size(), 3u);
    EXPECT_EQ(ctx.wInkOnPage, 0);
    EXPECT_EQ(ctx.nHalftoneMethod, 0);
}

// The output area is cleared before a band's first chunk, and after inked
// chunks only for ordered dither below class 0x500.
TEST_F(BandPipeline, OutputAreaClearing) {
    struct Case {
        std::uint16_t mode;
        std::uint8_t method;
        std::uint8_t kernelResult;
        bool clearedBetweenChunks;
    };
    const Case cases[] = {
        {0x300, 1, 1, true},   {0x107, 1, 1, true},  {0x205, 1, 1, true}, {0x300, 2, 1, false},
        {0x2300, 2, 1, false}, {0x300, 1, 0, false},  // no dot, nothing to clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "mode 0x" << c.mode << " method "
                                          << int(c.method) << " result " << int(c.kernelResult));
        SetUp();
        ctx.wPrintMode = c.mode;
        test::recorder.selectSetsMethod = c.method;
        test::recorder.kernelResult = c.kernelResult;
        WhiteBand band(32, 48);
        band.Ink(2, 2);
        RunBand(band);
        ASSERT_EQ(test::recorder.kernelCalls.size(), 3u);
        EXPECT_TRUE(test::recorder.kernelCalls[0].bAreaClear);  // cleared at band start
        for (const test::KernelCall& call : test::recorder.kernelCalls)
            EXPECT_TRUE(call.bIntoBandLine);
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(test::recorder.kernelCalls[i].bAreaClear, c.clearedBetweenChunks)
                << "chunk " << i;
        }
    }
}

TEST(BandLineArea, ClearsTheWholeOutputAreaAndNothingElse) {
    // One guard byte on each side shows a write outside the area.
    std::vector<std::uint8_t> area(kBandLineBytes + 2, 0x77);
    EngineContext ctx{};
    ctx.pBandLine = area.data() + 1;
    ClearBandLines(&ctx);
    EXPECT_EQ(area.front(), 0x77);
    EXPECT_EQ(area.back(), 0x77);
    // The area starts at index 1, so its last byte is at kBandLineBytes and the bound is
    // inclusive.
    for (std::size_t i = 1; i <= kBandLineBytes; ++i) {
        ASSERT_EQ(area[i], 0) << i;
    }
}

}  // namespace
}  // namespace qn
