// The band geometry, band memory and page buffer of a job.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/output/JobCommands.h"
#include "engine/output/OutputBuffer.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PageState.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/OutputCapture.h"

namespace qn {
namespace {

class BandBuffersTest : public ::testing::Test {
  protected:
    // Two full bands of 512 lines and a last one of 276 make a page of 1300 lines. A line of 3570
    // bytes is 1190 pixels of three bytes.
    void SetUp() override {
        ps.pContext = &ctx;
        ps.pBand = &band;
        ps.wBandCount = 3;
        ps.wBandHeight = 512;
        ps.wLastBandHeight = 276;
        ps.wLineBytes = 3570;
        ps.wInputKind = 1;
    }
    // The releases accept memory that was never obtained or is already gone, so they can run after
    // any of these tests.
    void TearDown() override {
        FreeBandMemory();
        FreeRasterBuffer();
        FreePageBuffer();
    }
    EngineContext ctx{};
    BandInfo band{};
    PageState ps{};
};

TEST_F(BandBuffersTest, GeometryOfFullAndLastBands) {
    // Four bytes are enough because only the address is passed on; setting the geometry reads no
    // pixels.
    std::uint8_t raster[4] = {};
    ASSERT_EQ(InitGrayMemory(&ps, raster, 1190), 1);
    for (std::int16_t index = 0; index < 3; ++index) {
        ps.wBandIndex = index;
        // Set before each call to show that the geometry step clears it, not just that it happened
        // to be zero.
        ctx.bIsRotated = 1;
        SetBandGeometry(&ps);
        const int lines = index == 2 ? 276 : 512;
        EXPECT_EQ(ctx.bIsRotated, 0);
        EXPECT_EQ(ctx.wBandCount, 3);
        EXPECT_EQ(ctx.wBandIndex, index);
        EXPECT_EQ(ctx.wBandHeight, 512);
        EXPECT_EQ(ctx.wLastBandHeight, 276);
        EXPECT_EQ(band.nWidth, 1190);
        EXPECT_EQ(band.nLines, lines);
        // A full band has 512 x 1190 = 609280 pixels, more than 16 bits can hold.
        EXPECT_EQ(band.nPixels, lines * 1190);
        EXPECT_EQ(band.nLineBytes, 3570);
        EXPECT_EQ(band.pData, raster);
        EXPECT_EQ(band.pDataCur, raster);
        EXPECT_EQ(band.nKind, kBandKindRgb);
        EXPECT_EQ(band.wDone, 0);
    }
}

TEST_F(BandBuffersTest, LineBytesAreSignExtended) {
    // The field has 16 bits; widened without its sign, -2 would arrive as 65534.
    ps.wLineBytes = -2;
    SetBandGeometry(&ps);
    EXPECT_EQ(band.nLineBytes, -2);
}

TEST_F(BandBuffersTest, BandMemoryLayoutAndDoubleRelease) {
    // Success is 1 here, whereas AllocRasterBuffer reports success with 0.
    ASSERT_EQ(InitGrayMemory(&ps, nullptr, 16), 1);
    std::uint8_t* memory = BandMemory();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(ctx.pBandWork, memory);
    // One block holds three areas: two work areas 6176 bytes apart, then the line area at 2 x 6176
    // = 12352. Only the start of the block is ever released.
    EXPECT_EQ(ctx.pBandWork2, memory + 6176);
    EXPECT_EQ(ctx.pBandLine, memory + 12352);
    EXPECT_EQ(ps.wBandWidth, 16);
    FreeBandMemory();
    EXPECT_EQ(BandMemory(), nullptr);
    EXPECT_EQ(ctx.pBandLine, nullptr);
    FreeBandMemory();
    EXPECT_EQ(BandMemory(), nullptr);
}

TEST_F(BandBuffersTest, RasterBufferSizesAndRefusals) {
    {
        test::StderrCapture err;
        // A width of zero or less is refused with a message before anything is allocated, so the
        // buffer stays null.
        EXPECT_EQ(AllocRasterBuffer(0, 512), 1);
        EXPECT_EQ(AllocRasterBuffer(-3, 512), 1);
        EXPECT_EQ(err.Finish(), "Invalid Parameter(s).\nInvalid Parameter(s).\n");
    }
    EXPECT_EQ(RasterBuffer(), nullptr);
    ASSERT_EQ(AllocRasterBuffer(3570, 276), 0);
    EXPECT_NE(RasterBuffer(), nullptr);
    EXPECT_EQ(RasterBufferSize(), 3570u * 276u);
    FreeRasterBuffer();
    FreeRasterBuffer();
    EXPECT_EQ(RasterBuffer(), nullptr);
    EXPECT_EQ(RasterBufferSize(), 0u);
}

TEST_F(BandBuffersTest, PageBufferOnlyWhenBuffering) {
    // A leftover pointer has to be cleared even when no buffer is wanted, or later output would
    // write through it.
    ctx.pPageBuffer = reinterpret_cast<std::uint8_t*>(&ctx);  // stale value
    AllocatePageBuffer(&ctx);
    EXPECT_EQ(ctx.pPageBuffer, nullptr);
    EXPECT_EQ(PageBuffer(), nullptr);
    {
        test::OutputCapture out;
        FlushLastPage(&ctx);  // without buffering: nothing
        EXPECT_EQ(out.TakeText(), "");
    }

    ctx.bOutFlags = kOutBuffering | kOutFirstPage;
    AllocatePageBuffer(&ctx);
    ASSERT_NE(ctx.pPageBuffer, nullptr);
    EXPECT_EQ(ctx.pPageBuffer, PageBuffer());
    EXPECT_EQ(ctx.pPageWrite, ctx.pPageBuffer);
    EXPECT_TRUE(std::all_of(ctx.pPageBuffer, ctx.pPageBuffer + kPageBufferSize,
                            [](std::uint8_t b) { return b == 0; }));
    // The call takes no argument yet clears the context's pointers, so the context given at
    // allocation must still exist at this point.
    FreePageBuffer();
    EXPECT_EQ(PageBuffer(), nullptr);
    EXPECT_EQ(ctx.pPageBuffer, nullptr);
    EXPECT_EQ(ctx.pPageWrite, nullptr);
    FreePageBuffer();
}

TEST_F(BandBuffersTest, LastPageFlushWritesTheTailWithoutMarker) {
    ctx.bOutFlags = kOutBuffering;
    AllocatePageBuffer(&ctx);
    // The holding flag makes WriteOutput keep the bytes in the page buffer. The capture starts
    // only afterwards, so the text it sees must come from the flush.
    ctx.bOutFlags = kOutBuffering | kOutHolding;
    WriteOutput(&ctx, reinterpret_cast<const std::uint8_t*>("tail"), 4);
    test::OutputCapture out;
    FlushLastPage(&ctx);
    EXPECT_EQ(out.TakeText(), "tail");
    // After the flush the flags are off and the write position is back at the start, while the
    // buffer itself stays allocated.
    EXPECT_EQ(ctx.bOutFlags, 0);
    EXPECT_EQ(ctx.pPageWrite, ctx.pPageBuffer);
}

}  // namespace
}  // namespace qn
