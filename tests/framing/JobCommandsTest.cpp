// The job preamble, the page setup and each of its commands, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/output/JobCommands.h"
#include "engine/setup/EngineContext.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/OutputCapture.h"

namespace qn {
namespace {

using test::FromBytes;
using test::Hex;

// What `send` writes to standard output.
std::string Sent(EngineContext* ctx, const std::function<int(EngineContext*)>& send) {
    // The capture has to be in place before the command is sent. The send function's own result is
    // dropped, so only the bytes count.
    test::OutputCapture capture;
    send(ctx);
    return capture.TakeText();
}

// An A4 page at 600 dpi whose fields produce the byte string of the worked example. The margins
// follow from it: 71 at the top and left from the negated offsets, 7016 - 6874 = 142 at the bottom
// and 4960 - 4889 = 71 at the right.
EngineContext WorkedPageContext() {
    EngineContext ctx{};
    ctx.wPrintMode = 0x300;
    ctx.nCompressMethod = 3;
    ctx.nMediaType = 0;
    ctx.bBiDirection = 1;
    ctx.bBiDirection2 = 1;
    ctx.wThickness = 0;
    ctx.nRasterMethod = 0;
    ctx.wPaperSource = 1;
    ctx.wPaperSize = 9;
    ctx.nOffsetY = -71;
    ctx.nPaperHeight600 = 7016;
    ctx.nPrintBottom = 6874;
    ctx.nOffsetX = -71;
    ctx.nPaperWidth600 = 4960;
    ctx.nPrintRight = 4889;
    ctx.wDpi = 600;
    return ctx;
}

TEST(JobStart, IsThirteenZeroBlocksEnterSequenceAndReset) {
    EngineContext ctx{};
    const std::string sent = Sent(&ctx, SendJobStart);
    const std::string expected =
        std::string(3328, '\0') + FromBytes({0x1B, 0x7C, 0x01, 0x00, 0x09, 0x1B, 0x40});
    EXPECT_EQ(Hex(sent), Hex(expected));
}

TEST(PageSetup, WorkedExampleByteForByte) {
    EngineContext ctx = WorkedPageContext();
    // The order is the enter sequence, then R, I, M, D, N 04, N 05, P, T, s, S, Y and X, 43 bytes
    // together. The margins after S are 16-bit values with the low byte first: 0x47 is 71 and 0x8E
    // is 142.
    const std::string expected = FromBytes(
        {0x1B, 0x7C, 0x01, 0x00, 0x09, 0x52, 0x02, 0x02, 0x49, 0x10, 0x4D, 0x06, 0x44, 0x00, 0x4E,
         0x04, 0x00, 0x4E, 0x05, 0x00, 0x50, 0x80, 0x01, 0x5D, 0x54, 0x01, 0x73, 0x01, 0x53, 0x47,
         0x00, 0x8E, 0x00, 0x47, 0x00, 0x47, 0x00, 0x59, 0x00, 0x00, 0x58, 0x00, 0x00});
    EXPECT_EQ(Hex(Sent(&ctx, SendPageSetup)), Hex(expected));
    // Sending the page setup also stores the bit depth it sent in the context.
    EXPECT_EQ(ctx.bLastBitDepth, 0x10);
}

TEST(PageSetup, ResolutionCommandByPrintMode) {
    struct Case {
        std::uint16_t mode;
        std::string bytes;
    };
    // The low byte of the mode matters for some modes and not for others: 0x525 and 0x515 give
    // different commands, while 0x300 and 0x310 give the same one.
    const Case cases[] = {
        {0x100, FromBytes({0x52, 0x00, 0x00})},  {0x106, FromBytes({0x52, 0x11, 0x00})},
        {0x1107, FromBytes({0x52, 0x02, 0x00})}, {0x2205, FromBytes({0x52, 0x02, 0x01})},
        {0x300, FromBytes({0x52, 0x02, 0x02})},  {0x310, FromBytes({0x52, 0x02, 0x02})},
        {0x525, FromBytes({0x52, 0x03, 0x03})},  {0x515, FromBytes({0x52, 0x04, 0x03})},
        {0x505, FromBytes({0x52, 0x04, 0x03})},  {0x2510, FromBytes({0x52, 0x03, 0x03})},
        {0x5600, FromBytes({0x52, 0x03, 0x04})}, {0x720, FromBytes({0x52, 0x03, 0x06})},
        {0x400, FromBytes({0x52, 0x02, 0x02})},
    };
    for (const Case& c : cases) {
        EngineContext ctx{};
        ctx.wPrintMode = c.mode;
        EXPECT_EQ(Hex(Sent(&ctx, SendResolutionCommand)), Hex(c.bytes)) << std::hex << c.mode;
    }
}

TEST(PageSetup, BitDepthFollowsMultiLevelAndInks) {
    struct Case {
        std::uint16_t mode;
        int byte;
    };
    // The rows differ in single bits to show what each changes: 0x1107 and 0x107 differ only in
    // 0x1000 and give 00 and 10, 0x3300 and 0x2300 give 30 and 31, and 0x5500 and 0x7500 differ
    // only in 0x2000 and give 10 and 31.
    const Case cases[] = {{0x1107, 0x00}, {0x107, 0x10},  {0x5500, 0x10},
                          {0x3300, 0x30}, {0x2300, 0x31}, {0x7500, 0x31}};
    for (const Case& c : cases) {
        EngineContext ctx{};
        ctx.wPrintMode = c.mode;
        EXPECT_EQ(Hex(Sent(&ctx, SendBitDepthCommand)), Hex(FromBytes({0x49, c.byte})))
            << std::hex << c.mode;
        EXPECT_EQ(ctx.bLastBitDepth, c.byte);
    }
}

TEST(PageSetup, MediaDirectionAndCompressionBytes) {
    // One context is changed step by step, so each expectation rests on the fields set above it.
    // The same two direction flags give FF for media 9 and 00 for media 12.
    EngineContext ctx{};
    ctx.nMediaType = 9;
    ctx.bBiDirection = 1;  // not consulted for media 9
    ctx.bBiDirection2 = 0;
    EXPECT_EQ(Hex(Sent(&ctx, SendDirectionCommand)), Hex(FromBytes({0x44, 0xFF})));
    EXPECT_EQ(Hex(Sent(&ctx, SendMediaCommand)), Hex(FromBytes({0x4E, 0x05, 0x05})));
    ctx.nMediaType = 12;
    EXPECT_EQ(Hex(Sent(&ctx, SendDirectionCommand)), Hex(FromBytes({0x44, 0x00})));
    EXPECT_EQ(Hex(Sent(&ctx, SendMediaCommand)), Hex(FromBytes({0x4E, 0x05, 0x0C})));
    ctx.nCompressMethod = 2;
    EXPECT_EQ(Hex(Sent(&ctx, SendCompressionCommand)), Hex(FromBytes({0x4D, 0x08})));
    ctx.nCompressMethod = 1;
    EXPECT_EQ(Hex(Sent(&ctx, SendCompressionCommand)), Hex(FromBytes({0x4D, 0x07})));
    ctx.wThickness = 4;
    EXPECT_EQ(Hex(Sent(&ctx, SendThicknessCommand)), Hex(FromBytes({0x4E, 0x04, 0x02})));
    ctx.wPaperSource = 7;
    EXPECT_EQ(Hex(Sent(&ctx, SendPaperSourceCommand)), Hex(FromBytes({0x54, 0x03})));
}

TEST(PageSetup, PassLayoutWithoutTableRowIs005D) {
    EngineContext ctx{};
    ctx.wPrintMode = 0x610;  // transparencies at Photo: no pass layout of their own
    ctx.nRasterMethod = 4;
    // A combination without a row still sends a complete four-byte command, so the stream keeps
    // its framing.
    EXPECT_EQ(Hex(Sent(&ctx, SendPassLayoutCommand)), Hex(FromBytes({0x50, 0x80, 0x00, 0x5D})));
}

TEST(PageSetup, PaperSizeCodesAndUserSize) {
    struct Case {
        std::uint16_t code;
        std::string bytes;
    };
    const Case cases[] = {
        {1, FromBytes({0x73, 0x00})},  {9, FromBytes({0x73, 0x01})},
        {34, FromBytes({0x73, 0x05})}, {13, FromBytes({0x73, 0x04})},
        {27, FromBytes({0x73, 0x0A})}, {272, FromBytes({0x73, 0x18})},
        {82, FromBytes({0x73, 0x1A})}, {43, FromBytes({0x73, 0x11})},
    };
    for (const Case& c : cases) {
        EngineContext ctx{};
        ctx.wPaperSize = c.code;
        EXPECT_EQ(Hex(Sent(&ctx, SendPaperSizeCommand)), Hex(c.bytes)) << c.code;
    }
    EngineContext user{};
    user.wPaperSize = 256;
    user.wPaperWidthMm10 = 2100;  // 2100 x 90 / 254 = 744
    // Only the user size carries a width, which makes the command two bytes longer. 744 is 0x02E8
    // and goes out low byte first.
    EXPECT_EQ(Hex(Sent(&user, SendPaperSizeCommand)), Hex(FromBytes({0x73, 0xFF, 0xE8, 0x02})));
}

TEST(PageSetup, MarginsEdgeCases) {
    EngineContext small = WorkedPageContext();
    // One small offset is enough: the other sides still hold 71 and 142 in the context, yet 11 is
    // sent for them too.
    small.nOffsetY = -19;  // below 20 dots: 11 on every side
    EXPECT_EQ(Hex(Sent(&small, SendMarginsCommand)),
              Hex(FromBytes({0x53, 0x0B, 0x00, 0x0B, 0x00, 0x0B, 0x00, 0x0B, 0x00})));

    EngineContext borderless = small;
    borderless.nRasterMethod = 0x80;  // 11 - 106 = -95 on every side
    // A negative margin is sent in two's complement: -95 is 0xFFA1, low byte first.
    EXPECT_EQ(Hex(Sent(&borderless, SendMarginsCommand)),
              Hex(FromBytes({0x53, 0xA1, 0xFF, 0xA1, 0xFF, 0xA1, 0xFF, 0xA1, 0xFF})));

    EngineContext mirror = WorkedPageContext();
    mirror.bMirror = 1;
    mirror.wDpi = 150;
    mirror.nPrintRight = 4892;  // 1223 dots at 150 dpi: 9 dots of pad, 36 at 600 dpi
    // The pad brings 1223 dots to 1232, a multiple of 16, and 9 x 4 = 36 converts it to 600 dpi.
    // Mirroring takes it from the left margin, 71 - 36 = 35; the right margin stays 4960 - 4892 =
    // 68.
    const int left = 71 - 36;
    const int right = 4960 - 4892;
    EXPECT_EQ(Hex(Sent(&mirror, SendMarginsCommand)),
              Hex(FromBytes({0x53, 0x47, 0x00, 0x8E, 0x00, left, 0x00, right, 0x00})));
}

TEST(TailStart, HeldBackFromTheLastInchAndAHalf) {
    struct Case {
        std::int32_t bottom;
        std::uint32_t tail;
    };
    // The tail starts at 160 x (bottom / 4) - 45120, with the division rounded down and 0 as the
    // floor. 1127 gives 281 lines and 44960, which would be negative and wrap in the unsigned
    // field; 1128 gives exactly 0, and 1132 gives 283 lines and 160.
    const Case cases[] = {{1127, 0},      {1128, 0},      {1132, 160},
                          {6600, 218880}, {6892, 230560}, {0, 0}};
    for (const Case& c : cases) {
        EngineContext ctx{};
        // A stale value shows that the field is overwritten even when the result is 0.
        ctx.nTailStart = 12345;
        ctx.nPrintBottom = c.bottom;
        ComputeTailStart(&ctx);
        EXPECT_EQ(ctx.nTailStart, c.tail) << c.bottom;
    }
}

TEST(TailFlush, EmptyBufferWritesOnlyTheMarkerExceptAtTheEnd) {
    std::uint8_t buffer[16] = {};
    EngineContext ctx{};
    // Equal start and write pointers mean that nothing is held.
    ctx.pPageBuffer = ctx.pPageWrite = buffer;
    ctx.bOutFlags = kOutBuffering | kOutHolding;
    EXPECT_EQ(Hex(Sent(&ctx, FlushPageTail)), Hex("t"));
    // The flush ends the holding but leaves buffering on for the page that starts next.
    EXPECT_EQ(ctx.bOutFlags, kOutBuffering);
    ctx.bOutFlags = kOutBuffering | kOutFinalFlush;
    EXPECT_EQ(Sent(&ctx, FlushPageTail), "");
}

}  // namespace
}  // namespace qn
