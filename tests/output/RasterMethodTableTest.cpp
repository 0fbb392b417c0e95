// Lookup of the raster-method table, the rules its pass layouts keep, and spot
// checks of its expanded schedules.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/output/RasterMethodTable.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

int RowNumber(const RasterMethod& row) {
    return static_cast<int>(&row - RasterMethodTable.data()) + 1;
}

TEST(RasterMethodTable, LookupTakesTheFirstMatchingRowOrRowOne) {
    const struct {
        std::uint16_t wPrintMode;
        std::uint8_t nRasterMethod;
        int row;  // 1-based; 0: no row matches (row 1 used)
    } cases[] = {
        {0x0107, 0, 1},    {0x1107, 0, 1},  {0x0205, 0, 2},   {0x2300, 0, 3},    {0x0500, 0, 4},
        {0x2600, 0, 5},    {0x0700, 0, 6},  {0x0205, 1, 7},   {0x0300, 1, 8},    {0x0500, 1, 9},
        {0x0600, 1, 10},   {0x0700, 1, 11}, {0x0107, 16, 12}, {0x1205, 16, 13},  {0x0300, 16, 14},
        {0x2500, 16, 15},  {0x0310, 4, 16}, {0x0510, 4, 17},  {0x0300, 0x80, 3}, {0x0700, 0x80, 6},
        {0x0210, 0, 0},    {0x0600, 4, 0},  {0x0700, 16, 0},  {0x0300, 4, 0},    {0x0107, 4, 0},
        {0x0700, 0x90, 0}, {0x0310, 0, 0},
    };
    for (const auto& c : cases) {
        const RasterMethod& row = FindRasterMethod(c.wPrintMode, c.nRasterMethod);
        EXPECT_EQ(HasRasterMethod(c.wPrintMode, c.nRasterMethod), c.row != 0)
            << std::hex << c.wPrintMode << " method " << int{c.nRasterMethod};
        EXPECT_EQ(RowNumber(row), c.row == 0 ? 1 : c.row)
            << std::hex << c.wPrintMode << " method " << int{c.nRasterMethod};
    }
}

TEST(RasterMethodTable, StoresPerClassAndMethod) {
    // Line stores by method key (rows) and class 0x100..0x700 (columns); 1
    // where no row exists.
    const std::uint16_t classes[] = {0x100, 0x200, 0x300, 0x500, 0x600, 0x700};
    const struct {
        std::uint8_t method;
        std::uint16_t bits;
        int stores[6];
    } grid[] = {
        {0, 0x00, {1, 2, 4, 8, 16, 40}},
        {1, 0x00, {1, 2, 4, 8, 16, 40}},
        {16, 0x00, {1, 2, 4, 8, 1, 1}},
        {4, 0x10, {1, 1, 8, 16, 1, 1}},
    };
    for (const auto& g : grid)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(
                FindRasterMethod(static_cast<std::uint16_t>(classes[i] | g.bits), g.method).wSteps,
                g.stores[i])
                << "class " << std::hex << classes[i] << " method " << std::dec << int{g.method};
}

// The rules every pass layout keeps. The print head's nozzles lie one draft
// line (160/24000 inch) apart; a layout of N steps fills the gaps between
// them with N interleaved blocks, so its feed unit, the line pitch of its
// class, times N is one draft line (two for transparencies, which print
// every line in two passes). A cycle of steps routes the rows its stores
// hold, and the paper moves by the rows routed.
TEST(RasterMethodTable, RowsKeepTheLayoutRules) {
    const std::map<std::uint16_t, int> linePitch = {{0x100, 160}, {0x200, 80}, {0x300, 40},
                                                    {0x500, 20},  {0x600, 10}, {0x700, 4}};
    for (const RasterMethod& row : RasterMethodTable) {
        SCOPED_TRACE("row " + std::to_string(RowNumber(row)));
        const bool transparency = row.bMethodKey == kRasterTransparency;
        const bool envelope = row.bMethodKey == kRasterEnvelope;
        const int passes = transparency ? 2 : 1;
        EXPECT_EQ(row.wFeedUnit, linePitch.at(row.wClassKey));
        EXPECT_EQ(row.wFeedUnit * row.wSteps, static_cast<int>(kFeedPerDraftLine) * passes);

        const bool single = row.wSteps == 1;
        EXPECT_EQ(row.pfnRoute == RouteRowSinglePass, single);
        EXPECT_EQ(row.wScheduleCount == 0, single);

        // Every step routes a block's rows (half of them on transparencies),
        // except that the envelope layouts route them all in their first
        // step and one row in each step after it.
        int routed = 0;
        for (int k = 0; k < row.wSteps; ++k) {
            if (!envelope || k > 0) {
                EXPECT_EQ(row.pStepRows[k], envelope ? 1 : row.bBlockRows / passes) << "step " << k;
            }
            routed += row.pStepRows[k];
            EXPECT_EQ(row.pFeedRows[k], row.pStepRows[k]) << "step " << k;
            EXPECT_EQ(row.pStoreOrder[k], (k + 1) % row.wSteps) << "step " << k;
        }
        EXPECT_EQ(routed * passes, row.wSteps * row.bBlockRows);

        // Only the envelope layouts close the page in a final order, store by store.
        ASSERT_EQ(row.pFinalOrder != nullptr, envelope);
        if (envelope) {
            for (int k = 0; k < row.wSteps; ++k) EXPECT_EQ(row.pFinalOrder[k], k);
        }
    }
}

// The published block sizes and "P" parameters: 93-row blocks and 01 5D for
// the interleaved layouts of method 0, 45-row blocks (43 at class 0x700) and
// 01 2D (03 2D at 0x700) for method 1, 94-row blocks and 00 5D for the rest.
TEST(RasterMethodTable, BlockRowsAndPassBytesByMethod) {
    for (const RasterMethod& row : RasterMethodTable) {
        SCOPED_TRACE("row " + std::to_string(RowNumber(row)));
        const bool interleaved = row.wSteps > 1;
        const bool highest = row.wClassKey == 0x700;
        int rows = 94;
        std::uint8_t a = 0x00;
        std::uint8_t b = 0x5D;
        if (interleaved && row.bMethodKey == 0) {
            rows = 93;
            a = 0x01;
        } else if (interleaved && row.bMethodKey == 1) {
            rows = highest ? 43 : 45;
            a = highest ? 0x03 : 0x01;
            b = 0x2D;
        }
        EXPECT_EQ(row.bBlockRows, rows);
        EXPECT_EQ(row.bPassA, a);
        EXPECT_EQ(row.bPassB, b);
    }
}

TEST(RasterMethodTable, SchedulesFollowTheirPeriodicRule) {
    // Row 3 (0x300): line j = 4i of the first step: colour store 3 at row
    // 23 + i, black store 1 at row 69 + i.
    const ScheduleEntry* row3 = RasterMethodTable[2].pSchedules[0];
    for (int j = 0; j < 93; j += 4) {
        EXPECT_EQ(row3[j].nColorStore, 3);
        EXPECT_EQ(row3[j].nColorRow, 23 + j / 4);
        EXPECT_EQ(row3[j].nBlackStore, 1);
        EXPECT_EQ(row3[j].nBlackRow, 69 + j / 4);
    }
    const struct {
        int row, schedule, entry;
        ScheduleEntry expected;
    } cases[] = {
        {2, 0, 92, {0, 46, 1, 92}},   // pair 0 twice advanced
        {6, 0, 92, {21, 46, 1, 92}},  // pair 12 of 40, advanced by 2
        {6, 0, 19, {0, 0, 20, 46}},
        {11, 0, 42, {21, 21, 1, 42}},  // pair 2 of 40, advanced by 1
        {13, 0, 186, {0, 93, 1, 93}},
        {13, 1, 0, {1, 0, 0, 93}},
        {15, 0, 744, {5, 93, 1, 93}},
        {15, 7, 0, {4, 0, 0, 93}},
        {16, 1, 46, {0, 23, 2, 93}},  // row step 2: pair 6 advanced 5
                                      // times
        {17, 0, 46, {5, 70, 9, 46}},  // pair 14 of 16, advanced twice by 2
    };
    for (const auto& c : cases) {
        const ScheduleEntry& e =
            RasterMethodTable[static_cast<std::size_t>(c.row - 1)].pSchedules[c.schedule][c.entry];
        EXPECT_EQ(e.nColorStore, c.expected.nColorStore) << "row " << c.row << " entry " << c.entry;
        EXPECT_EQ(e.nColorRow, c.expected.nColorRow) << "row " << c.row << " entry " << c.entry;
        EXPECT_EQ(e.nBlackStore, c.expected.nBlackStore) << "row " << c.row << " entry " << c.entry;
        EXPECT_EQ(e.nBlackRow, c.expected.nBlackRow) << "row " << c.row << " entry " << c.entry;
    }
}

}  // namespace
}  // namespace qn
