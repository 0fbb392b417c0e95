// Lookup of the raster-method table and spot checks of its expanded schedules.
#include <gtest/gtest.h>

#include "engine/output/RasterMethodTable.h"
#include "engine/output/RowRouting.h"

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

TEST(RasterMethodTable, RowsHoldTheirLayoutParameters) {
    const struct {
        int steps, blockRows, feedUnit, passA, passB, schedules;
        bool single;
        int firstStepRows;
    } expected[kRasterMethodRows] = {
        {1, 94, 160, 0x00, 0x5D, 0, true, 94},  {2, 93, 80, 0x01, 0x5D, 1, false, 93},
        {4, 93, 40, 0x01, 0x5D, 1, false, 93},  {8, 93, 20, 0x01, 0x5D, 1, false, 93},
        {16, 93, 10, 0x01, 0x5D, 1, false, 93}, {40, 93, 4, 0x01, 0x5D, 1, false, 93},
        {2, 45, 80, 0x01, 0x2D, 1, false, 45},  {4, 45, 40, 0x01, 0x2D, 1, false, 45},
        {8, 45, 20, 0x01, 0x2D, 1, false, 45},  {16, 45, 10, 0x01, 0x2D, 1, false, 45},
        {40, 43, 4, 0x03, 0x2D, 1, false, 43},  {1, 94, 160, 0x00, 0x5D, 0, true, 94},
        {2, 94, 80, 0x00, 0x5D, 2, false, 187}, {4, 94, 40, 0x00, 0x5D, 4, false, 373},
        {8, 94, 20, 0x00, 0x5D, 8, false, 745}, {8, 94, 40, 0x00, 0x5D, 2, false, 47},
        {16, 94, 20, 0x00, 0x5D, 2, false, 47},
    };
    for (int i = 0; i < kRasterMethodRows; ++i) {
        const RasterMethod& row = RasterMethodTable[static_cast<std::size_t>(i)];
        const auto& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(row.wSteps, e.steps);
        EXPECT_EQ(row.bBlockRows, e.blockRows);
        EXPECT_EQ(row.wFeedUnit, e.feedUnit);
        EXPECT_EQ(row.bPassA, e.passA);
        EXPECT_EQ(row.bPassB, e.passB);
        EXPECT_EQ(row.wScheduleCount, e.schedules);
        EXPECT_EQ(row.pfnRoute == RouteRowSinglePass, e.single);
        EXPECT_EQ(row.pStepRows[0], e.firstStepRows);
        EXPECT_EQ(row.pFeedRows[0], e.firstStepRows);
        // Store order 1, 2, ..., N - 1, 0; final order 0 .. N - 1 for the
        // envelope rows only.
        for (int k = 0; k < row.wSteps; ++k) {
            EXPECT_EQ(row.pStoreOrder[k], (k + 1) % row.wSteps);
            if (k > 0) {
                EXPECT_EQ(row.pStepRows[k], i >= 12 && i <= 14 ? 1 : e.firstStepRows);
            }
        }
        const bool hasFinal = i >= 11 && i <= 14;
        ASSERT_EQ(row.pFinalOrder != nullptr, hasFinal);
        if (hasFinal) {
            for (int k = 0; k < row.wSteps; ++k) EXPECT_EQ(row.pFinalOrder[k], k);
        }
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
