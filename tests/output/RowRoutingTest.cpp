// Row routers and sub-pass masks.
#include <gtest/gtest.h>

#include "OutputTestSupport.h"
#include "engine/output/LineOutput.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

using test::Bytes;
using test::Hex;
using test::TestEngine;

// An engine and the work record of one chunk, as OutputBandRows sets it up.
struct Router {
    TestEngine engine;
    // Starts zeroed; the constructor must fill it through both calls before Route() can use
    // pfnRoute.
    RowOutput out{};

    Router(std::uint16_t mode, std::uint8_t method, int width, int ink)
        : engine(mode, method, width) {
        PrepareRowOutput(&engine.ctx, &engine.band, ink, &out);
        SelectRasterMethodRow(&engine.ctx, &out);
    }
    void Route() {
        out.pfnRoute(&engine.ctx, &out);
        // The test advances the block's row count itself after each call. The sum is an int, hence
        // the cast back to 16 bits.
        engine.ctx.wBlockRows = static_cast<std::uint16_t>(engine.ctx.wBlockRows + 1);
    }
    LineStore& Store(int i) { return engine.ctx.aLineStore[static_cast<std::size_t>(i)]; }
    // Copies only the stored entries; leading blank lines have no bytes here and show up in
    // wLeadBlank alone.
    Bytes Content(int i) { return Bytes(Store(i).pStart, Store(i).pWrite); }
};

TEST(RouteRowSinglePass, BlankLinesAreLeadUntilTheFirstStoredRow) {
    Router r(0x0107, 0, 16, 1);
    r.Route();  // line 0: blank
    EXPECT_EQ(r.Store(0).wLeadBlank, 4);
    EXPECT_TRUE(r.Content(0).empty());
    r.engine.PlaneRow(1, 1)[0] = 0x40;  // magenta dot on line 1
    r.Route();
    r.Route();  // line 2: blank again
    EXPECT_EQ(Hex(r.Content(0)), "5A 47 04 00 00 40 98 00 5A 5A 5A 5A 5A 5A");
    EXPECT_EQ(r.Store(0).wLines, 12);
    EXPECT_EQ(r.Store(0).wLeadBlank, 4);
}

TEST(RouteRowSinglePass, ChunkWithoutInkIsBlankWhateverTheArea) {
    Router r(0x0107, 0, 16, 0);
    r.engine.PlaneRow(0, 0)[0] = 0xFF;  // left over; the kernel reported no dot
    r.Route();
    EXPECT_EQ(r.Store(0).wLeadBlank, 4);
    EXPECT_TRUE(r.Content(0).empty());
}

// With mode 0x1107 a line is one entry instead of four: one lead blank, one stored row and one 5A
// make wLines 3.
TEST(RouteRowSinglePass, BlackOnlyRoutesTheBlackPlane) {
    Router r(0x1107, 0, 16, 1);
    r.engine.PlaneRow(0, 0)[0] = 0xFF;  // cyan plane is not looked at
    r.Route();
    EXPECT_EQ(r.Store(0).wLeadBlank, 1);
    r.engine.PlaneRow(1, 3)[1] = 0x01;
    r.Route();
    r.Route();
    EXPECT_EQ(Hex(r.Content(0)), "47 05 00 01 00 01 94 00 5A");
    EXPECT_EQ(r.Store(0).wLines, 3);
}

TEST(RouteRowMultiPass, PlacesRowsAndFillsGapsAsTheScheduleSays) {
    // Row 3 (0x300): line 0 goes to colour store 3 at row 23 and to black
    // store 1 at row 69.
    Router r(0x0300, 0, 8, 1);
    r.engine.PlaneRow(0, 0)[0] = 0x80;  // cyan only
    r.Route();
    // The gap before row 23 counts four entries per row, 23 * 4 = 92. The three colour entries
    // then bring wLines to 95.
    EXPECT_EQ(r.Store(3).wLeadBlank, 92);
    EXPECT_EQ(Hex(r.Content(3)), "47 02 00 00 80 5A 5A");  // C, then "Z" for M and Y
    EXPECT_EQ(r.Store(3).wLines, 95);
    // Black row 0 in a chunk with ink: "Z" even in the empty store.
    EXPECT_EQ(r.Store(1).wLeadBlank, 279);
    EXPECT_EQ(Hex(r.Content(1)), "5A");
    EXPECT_EQ(r.Store(1).wLines, 280);
    // Line 1: colour store 0 row 0, black store 2 row 46.
    r.engine.PlaneRow(1, 3)[0] = 0x01;
    r.Route();
    EXPECT_EQ(Hex(r.Content(0)), "5A 5A 5A");
    EXPECT_EQ(r.Store(0).wLeadBlank, 0);
    // 46 * 4 + 3 = 187, the same sum for row 46.
    EXPECT_EQ(r.Store(2).wLeadBlank, 187);
    EXPECT_EQ(Hex(r.Content(2)), "47 02 00 00 01");
}

// The stores reach the same positions as in a chunk with ink, 92 + 3 and 279 + 1, but the blank
// rows themselves also go to the lead and no 5A is written.
TEST(RouteRowMultiPass, ChunkWithoutInkOnlyCountsLead) {
    Router r(0x0300, 0, 8, 0);
    r.Route();
    EXPECT_EQ(r.Store(3).wLeadBlank, 95);
    EXPECT_EQ(r.Store(1).wLeadBlank, 280);
    EXPECT_TRUE(r.Content(3).empty());
    EXPECT_TRUE(r.Content(1).empty());
}

// One entry per row here, so row 69 gives 69 + 1 = 70. Unlike the colour modes, a blank row stays
// lead even though the chunk has ink.
TEST(RouteRowMultiPass, BlackOnlyCountsBlankRowsAsLead) {
    Router r(0x1300, 0, 8, 1);
    r.Route();  // black store 1 row 69, no ink in the row
    EXPECT_EQ(r.Store(1).wLeadBlank, 70);
    EXPECT_EQ(r.Store(1).wLines, 70);
    EXPECT_TRUE(r.Content(1).empty());
}

TEST(RouteRowMultiPass, SubPassesRouteEachLineTwiceOrFiveTimes) {
    for (const auto& [mode, passes] :
         {std::pair{std::uint16_t{0x0600}, 2}, std::pair{std::uint16_t{0x0700}, 5}}) {
        Router r(mode, 0, 8, 1);
        std::uint8_t* const first = r.out.pRow;
        // The source row must stay put until its last pass, since each pass takes other pixels
        // from it. Only then does bSubPass return to 0 and pRow move on by four planes.
        for (int p = 0; p < passes; ++p) {
            EXPECT_EQ(r.out.pRow, first) << std::hex << mode;
            EXPECT_EQ(r.out.bSubPass, p);
            r.Route();
        }
        EXPECT_EQ(r.out.bSubPass, 0);
        EXPECT_EQ(r.out.pRow, first + 4 * PlaneBytes(mode)) << std::hex << mode;
    }
}

Bytes Masked(std::uint16_t mode, std::uint8_t pass, const Bytes& row) {
    // The 0xEE fill makes bytes that MaskPassPixels did not write recognisable in the result.
    Bytes fill(kBandWorkSize, 0xEE);
    RowOutput out{};
    out.wMode = mode;
    out.bSubPass = pass;
    out.pFillBuf = fill.data();
    MaskPassPixels(&out, row.data(), static_cast<std::uint16_t>(row.size()), ModeClass(mode));
    return Bytes(fill.begin(), fill.begin() + static_cast<std::ptrdiff_t>(row.size()));
}

// In 0x0700 a pass keeps every fifth bit: 84 21 08 42 10 has bits 0, 5, 10 and so on up to 35, and
// the pattern repeats after five bytes. Passes 0 to 4 start at bits 0, 2, 4, 1 and 3. Modes 0x2600
// and 0x2700 keep or drop bits in pairs, so C0 30 0C 03 00 holds pairs 0, 5, 10 and 15 of 20.
TEST(MaskPassPixels, FifthPixelMasksOfClass0x700) {
    const Bytes ff(5, 0xFF);
    EXPECT_EQ(Hex(Masked(0x0700, 0, ff)), "84 21 08 42 10");
    EXPECT_EQ(Hex(Masked(0x0700, 1, ff)), "21 08 42 10 84");
    EXPECT_EQ(Hex(Masked(0x0700, 2, ff)), "08 42 10 84 21");
    EXPECT_EQ(Hex(Masked(0x0700, 3, ff)), "42 10 84 21 08");
    EXPECT_EQ(Hex(Masked(0x0700, 4, ff)), "10 84 21 08 42");
    EXPECT_EQ(Hex(Masked(0x2700, 0, ff)), "C0 30 0C 03 00");
    EXPECT_EQ(Hex(Masked(0x2700, 1, ff)), "0C 03 00 C0 30");
    EXPECT_EQ(Hex(Masked(0x0600, 0, ff)), "AA AA AA AA AA");
    EXPECT_EQ(Hex(Masked(0x0600, 1, ff)), "55 55 55 55 55");
    EXPECT_EQ(Hex(Masked(0x2600, 0, ff)), "CC CC CC CC CC");
    EXPECT_EQ(Hex(Masked(0x2600, 1, ff)), "33 33 33 33 33");
}

TEST(MaskPassPixels, SubPassesSelectEveryPixelExactlyOnce) {
    // 23 is no multiple of five, so the check also covers a pattern cut off at the end of the row.
    const Bytes ff(23, 0xFF);
    for (const auto& [mode, passes] :
         {std::pair{std::uint16_t{0x0600}, 2}, std::pair{std::uint16_t{0x2600}, 2},
          std::pair{std::uint16_t{0x0700}, 5}, std::pair{std::uint16_t{0x2700}, 5}}) {
        Bytes seen(ff.size(), 0);
        for (int p = 0; p < passes; ++p) {
            const Bytes m = Masked(mode, static_cast<std::uint8_t>(p), ff);
            for (std::size_t i = 0; i < m.size(); ++i) {
                // No overlap here and a full row at the end together prove that each bit is
                // selected in exactly one pass.
                EXPECT_EQ(seen[i] & m[i], 0) << std::hex << mode << " pass " << p << " byte " << i;
                seen[i] = static_cast<std::uint8_t>(seen[i] | m[i]);
            }
        }
        EXPECT_EQ(seen, ff) << std::hex << mode;
    }
}

TEST(MaskPassPixels, OtherClassesLeaveTheFillAreaAlone) {
    EXPECT_EQ(Hex(Masked(0x0500, 0, Bytes(3, 0xFF))), "EE EE EE");
}

TEST(SelectRasterMethodRow, CopiesTheLayoutOfTheMatchingRow) {
    Router r(0x0310, 4, 8, 1);
    // The index depends on the table's order: a row inserted before it shifts the expected one.
    // The array members are compared as pointers, so the layout must refer to the table's own
    // arrays.
    const RasterMethod& row = RasterMethodTable[15];
    EXPECT_EQ(r.out.pfnRoute, row.pfnRoute);
    EXPECT_EQ(r.out.pSchedules, row.pSchedules);
    EXPECT_EQ(r.out.pFeedRows, row.pFeedRows);
    EXPECT_EQ(r.out.pStoreOrder, row.pStoreOrder);
    EXPECT_EQ(r.out.pFinalOrder, row.pFinalOrder);
    EXPECT_EQ(r.out.pStepRows, row.pStepRows);
    EXPECT_EQ(r.out.bBlockRows, 94);
    EXPECT_EQ(r.out.wFeedUnit, 40);
    EXPECT_EQ(r.out.wSteps, 8);
    EXPECT_EQ(r.out.wScheduleCount, 2);

    Router fallback(0x0210, 0, 8, 1);
    EXPECT_EQ(fallback.out.pfnRoute, RouteRowSinglePass);
    EXPECT_EQ(fallback.out.wSteps, 1);
    EXPECT_EQ(fallback.out.bBlockRows, 94);
}

}  // namespace
}  // namespace qn
