// Block emission: feeds, block headers, lead and trail, the page end and the
// switch into the page buffer, checked byte for byte on standard output.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "OutputTestSupport.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/output/LineOutput.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

using test::Bytes;
using test::FromHex;
using test::Hex;
using test::OutputCapture;
using test::TestEngine;

Bytes Captured(const std::function<void()>& body) {
    OutputCapture capture;
    body();
    return capture.Take();
}

Bytes Blanks(std::size_t n) {
    return Bytes(n, 0x5A);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(LineOutput, WorkedDraftPageWithOneCyanDot) {
    // 0x107, 16 pixels (8 bytes per ink row), 94 lines; the only dot is the
    // first pixel of line 0 in cyan.
    TestEngine e(0x0107, 0, 16);
    const Bytes stream = Captured([&] {
        e.PlaneRow(0, 0)[0] = 0x80;
        e.Chunk(16, 1);
        std::memset(e.bandLine.data(), 0, e.bandLine.size());
        for (int i = 0; i < 4; ++i) e.Chunk(16, 0);
        e.Chunk(14, 0);
        e.PageEnd();
    });
    const Bytes expected = Cat({FromHex("77 08 00 46 C0 3A 69 E1 72 00 00 4C 7E 01 00 00"),
                                FromHex("47 04 00 00 80 98 00"), Blanks(375), FromHex("46 C0 3A")});
    EXPECT_EQ(Hex(stream), Hex(expected));
    EXPECT_EQ(e.ctx.nPaperPos, 2u * 15040u);
}

TEST(LineOutput, LeadAndTrailCompleteTheBlock) {
    // Two blank lines while the store is empty (lead 8), then three lines
    // with ink: 20 rows, trail 376 - 20 = 356.
    TestEngine e(0x0107, 0, 16);
    RowOutput out{};
    PrepareRowOutput(&e.ctx, &e.band, 1, &out);
    SelectRasterMethodRow(&e.ctx, &out);
    for (int line = 2; line < 5; ++line) e.PlaneRow(line, 3)[0] = 0x01;
    for (int i = 0; i < 5; ++i) out.pfnRoute(&e.ctx, &out);
    const LineStore& store = e.ctx.aLineStore[0];
    ASSERT_EQ(store.wLeadBlank, 8);
    ASSERT_EQ(store.wLines, 20);
    const Bytes content(store.pStart, store.pWrite);
    const Bytes stream = Captured([&] { EmitBlock(&e.ctx, &out); });
    Bytes length(5);
    length[0] = 0x4C;
    const std::uint32_t n = static_cast<std::uint32_t>(content.size()) + 8 + 356;
    for (int i = 0; i < 4; ++i)
        length[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(n >> (8 * i));
    EXPECT_EQ(
        Hex(stream),
        Hex(Cat({FromHex("46 C0 3A 69 E1 72 00 00"), length, Blanks(8), content, Blanks(356)})));
    // The store is empty for its next block.
    EXPECT_EQ(store.pWrite, store.pStart);
    EXPECT_EQ(store.wLines, 0);
    EXPECT_EQ(store.wLeadBlank, 0);
}

TEST(LineOutput, FeedsAreSplitIntoCommandsOfAtMost32767) {
    const struct {
        std::uint32_t feed;
        const char* bytes;
    } cases[] = {
        {0, "46 00 00"},
        {15040, "46 C0 3A"},
        {32767, "46 FF 7F 46 00 00"},
        {40000, "46 FF 7F 46 41 1C"},
        {65535, "46 FF 7F 46 FF 7F 46 01 00"},
    };
    for (const auto& c : cases) {
        TestEngine e(0x0107, 0, 16);
        EXPECT_EQ(Hex(Captured([&] { SendVerticalMove(&e.ctx, c.feed); })), c.bytes) << c.feed;
    }
}

TEST(LineOutput, SmallCommands) {
    TestEngine e(0x0107, 0, 16);
    LineStore store{};
    Bytes memory(10);
    store.pStart = memory.data();
    store.pWrite = memory.data() + 10;
    RowOutput out{};
    out.pFillBuf = e.work2.data();
    const Bytes stream = Captured([&] {
        SendRowBytesCommand(&e.ctx, 0x0308);
        SendBlockLength(&e.ctx, &store, 0x100, 0x10000);
        SendBlankRows(&e.ctx, &out, 3);
    });
    EXPECT_EQ(Hex(stream), "77 08 03 4C 0A 01 01 00 5A 5A 5A");
}

TEST(LineOutput, BlankRunsLongerThanTheFillAreaAreSentWhole) {
    TestEngine e(0x0107, 0, 16);
    RowOutput out{};
    out.pFillBuf = e.work2.data();
    EXPECT_EQ(Captured([&] { SendBlankRows(&e.ctx, &out, 65535); }), Blanks(65535));
}

TEST(LineOutput, BlockDataMeansMoreThanBlankCodes) {
    Bytes memory(600, 0x5A);
    LineStore store{};
    store.pStart = store.pWrite = memory.data();
    EXPECT_FALSE(HasBlockData(&store));
    store.pWrite = memory.data() + 376;
    EXPECT_FALSE(HasBlockData(&store));
    store.pWrite = memory.data() + 377;
    EXPECT_TRUE(HasBlockData(&store));
    memory[5] = 0x47;
    store.pWrite = memory.data() + 6;
    EXPECT_TRUE(HasBlockData(&store));
}

TEST(LineOutput, StepWithOnlyBlankCodesSendsOnlyItsFeed) {
    // 0x300: a chunk with ink whose rows are all empty stores "Z" codes.
    TestEngine e(0x0300, 0, 8);
    const Bytes stream = Captured([&] {
        e.Chunk(16, 1);
        for (int i = 0; i < 5; ++i) e.Chunk(16, 1);  // 96 lines: the first step is complete at 93
    });
    EXPECT_EQ(Hex(stream), "77 01 00 46 88 0E");
}

TEST(LineOutput, BitDepthFollowsTheChunk) {
    const struct {
        std::uint16_t mode;
        std::uint8_t halftone;
        int ink;
        std::uint8_t last;   // "I" value last sent
        const char* prefix;  // bytes before "w"
    } cases[] = {
        {0x2300, 2, 1, 0x10, "49 31 "},  // two-bit dots by diffusion
        {0x2300, 1, 1, 0x31, "49 10 "},  // ordered dither prints one-bit dots
        {0x3300, 2, 1, 0x10, "49 30 "}, {0x1300, 2, 1, 0x10, "49 00 "},
        {0x2300, 2, 0, 0x10, ""},  // no dot in the chunk: left as it is
        {0x0300, 2, 1, 0x10, ""},  // unchanged
    };
    for (const auto& c : cases) {
        TestEngine e(c.mode, 0, 8);
        e.ctx.bLastBitDepth = c.last;
        UseHalftoneMethod(&e.ctx, c.halftone);
        const Bytes stream = Captured([&] { e.Chunk(1, c.ink); });
        const char* rowBytes =
            HasTwoBitDots(c.mode) ? "77 02 00" : "77 01 00";  // two-bit rows are twice as long
        EXPECT_EQ(Hex(stream), std::string(c.prefix) + rowBytes) << std::hex << c.mode;
    }
}

TEST(LineOutput, RowBytesCommandOncePerPage) {
    TestEngine e(0x2300, 0, 100);  // 13 bytes x 2 for two-bit dots
    const Bytes stream = Captured([&] {
        e.Chunk(1, 0);
        e.Chunk(1, 0);
    });
    EXPECT_EQ(Hex(stream), "77 1A 00");
}

TEST(LineOutput, RowGeometryByMode) {
    const struct {
        std::uint16_t mode;
        int width;
        int rowBytes;
        int stride;
        bool blackPlane;
    } cases[] = {
        {0x0107, 16, 8, 1544, false},       {0x1107, 16, 8, 1544, true},
        {0x5107, 16, 8, 1544, false},       {0x0106, 9, 6, 1544, false},
        {0x0205, 2446, 612, 1544, false},   {0x2205, 2446, 1224, 1544, false},
        {0x0300, 4892, 612, 1544, false},   {0x2500, 4892, 2448, 3088, false},
        {0x0505, 3, 4, 3088, false},        {0x0700, 8, 2, 3088, false},
        {0x0107, 4000, 1544, 1544, false},  // wider than the plane: clamped
        {0x2600, 20000, 3088, 3088, false},
    };
    for (const auto& c : cases) {
        TestEngine e(c.mode, 0, c.width);
        RowOutput out{};
        PrepareRowOutput(&e.ctx, &e.band, 1, &out);
        EXPECT_EQ(out.wRowBytes, c.rowBytes)
            << std::hex << c.mode << " width " << std::dec << c.width;
        EXPECT_EQ(out.wPlaneStride, c.stride) << std::hex << c.mode;
        EXPECT_EQ(out.pRow, e.bandLine.data() + (c.blackPlane ? 3 * c.stride : 0))
            << std::hex << c.mode;
        EXPECT_EQ(out.pEncodeBuf, e.work.data());
        EXPECT_EQ(out.pFillBuf, e.work2.data());
    }
}

TEST(LineOutput, PageEndEmitsEveryStepWithoutFinalOrder) {
    // 0x300, method 0: four steps of 93 rows; a dot on line 0 only.
    TestEngine e(0x0300, 0, 8);
    const Bytes stream = Captured([&] {
        e.PlaneRow(0, 0)[0] = 0x80;
        e.Chunk(1, 1);
        e.PageEnd();
    });
    // Line 0 went to colour store 3 row 23 (emitted at the third step) and to
    // black store 1 (only a "Z": the first step sends its feed alone).
    const Bytes block = Cat({FromHex("69 E1 72 00 00 4C 78 01 00 00"), Blanks(92),
                             FromHex("47 02 00 00 80 5A 5A"), Blanks(4 * 93 - 95)});
    EXPECT_EQ(
        Hex(stream),
        Hex(Cat({FromHex("77 01 00 46 88 0E 46 88 0E 46 88 0E"), block, FromHex("46 88 0E")})));
    EXPECT_EQ(e.ctx.nBlockStep, 0);
}

TEST(LineOutput, PageEndOfEnvelopeDraftMovesTheShortfallIntoTheLead) {
    // 0x107, method 16: 10 lines, a dot on line 0. 84 lines are missing from
    // the block: the feed shrinks by 84 x 160 and they become lead.
    TestEngine e(0x0107, 16, 16);
    const Bytes stream = Captured([&] {
        e.PlaneRow(0, 0)[0] = 0x80;
        e.Chunk(10, 1);
        e.PageEnd();
    });
    const Bytes content = Cat({FromHex("47 04 00 00 80 98 00 5A 5A 5A"), Blanks(36)});
    EXPECT_EQ(Hex(stream), Hex(Cat({FromHex("77 08 00 46 40 06 69 E1 72 00 00 4C 7E 01 00 00"),
                                    Blanks(336), content})));
    EXPECT_EQ(e.ctx.nPaperPos, 1600u);
}

TEST(LineOutput, EnvelopeMethodWithoutFinalOrderClosesLikeAnyPage) {
    // 0x600 has no envelope layout: the draft row is used, which has no
    // final order; the page end emits its one step.
    TestEngine e(0x0600, 16, 8);
    const Bytes stream = Captured([&] {
        e.PlaneRow(0, 0)[0] = 0x80;
        e.Chunk(1, 1);
        e.PageEnd();
    });
    const test::ParsedStream parsed = test::ParseRasterStream(stream);
    ASSERT_TRUE(parsed.bOk) << parsed.error;
    EXPECT_EQ(parsed.feeds, std::vector<std::uint16_t>{15040});
    ASSERT_EQ(parsed.blocks.size(), 1u);
}

TEST(LineOutput, HoldBackStartsAfterTheBlockThatPassesTheTailStart) {
    TestEngine e(0x0107, 0, 16);
    e.EnableHoldBack(20000);
    const Bytes stream = Captured([&] {
        for (int block = 0; block < 3; ++block) {
            e.PlaneRow(0, 0)[0] = 0x80;
            for (int chunk = 0; chunk < 94; chunk += 2) {
                e.Chunk(2, 1);
                std::memset(e.bandLine.data(), 0, e.bandLine.size());
            }
        }
        e.PageEnd();
    });
    const test::ParsedStream direct = test::ParseRasterStream(stream);
    ASSERT_TRUE(direct.bOk) << direct.error;
    // 15040 and 30080: the second block passes 20000 and still goes out.
    EXPECT_EQ(direct.feeds.size(), 2u);
    EXPECT_EQ(direct.blocks.size(), 2u);
    EXPECT_TRUE(e.ctx.bOutFlags & kOutHolding);
    const test::ParsedStream held =
        test::ParseRasterStream(Bytes(e.pageBuffer.data(), e.ctx.pPageWrite));
    ASSERT_TRUE(held.bOk) << held.error;
    EXPECT_EQ(held.feeds, (std::vector<std::uint16_t>{15040, 15040}));
    EXPECT_EQ(held.blocks.size(), 1u);
}

TEST(LineOutput, NoHoldBackWithoutPageBuffering) {
    TestEngine e(0x0107, 0, 16);
    e.ctx.nTailStart = 0;
    Captured([&] {
        e.Chunk(16, 0);
        e.PageEnd();
    });
    EXPECT_EQ(e.ctx.bOutFlags, 0);
}

}  // namespace
}  // namespace qn
