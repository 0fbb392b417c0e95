// The built-in colour tables and curve sets: the calibrated values, and the
// shape the colour model promises everywhere between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "engine/color/BuiltinTables.h"

namespace qn {
namespace {

using Ink4 = std::array<std::uint16_t, 4>;

// Copies the four inks of one grid node in the order cyan, magenta, yellow, black. Indexes run
// from 0 to 16 and are not checked here, so callers must keep within the grid.
Ink4 Node(int table, int i, int j, int k) {
    const std::uint16_t* v = kBuiltinColorTables[table] + LutNode(i, j, k);
    return {v[0], v[1], v[2], v[3]};
}

// These five tables build grey from equal amounts of all four inks, so the black and grey tests
// expect other values from them.
bool IsDither(int table) {
    return table == kLutPlainDither || table == kLutNaturalDither || table == kLutVividDither ||
           table == kLutNaturalQuickDither || table == kLutVividQuickDither;
}

// Coordinates count light, not ink: 16 on all three axes is bare paper and 0 on all three is
// black.
TEST(BuiltinTables, EndNodesArePaperAndBlack) {
    for (int t = 0; t < kBuiltinLutCount; ++t) {
        EXPECT_EQ(Node(t, 16, 16, 16), (Ink4{0, 0, 0, 0})) << "table " << t;
        const Ink4 black = IsDither(t) ? Ink4{1023, 1023, 1023, 1023} : Ink4{0, 0, 0, 1023};
        EXPECT_EQ(Node(t, 0, 0, 0), black) << "table " << t;
    }
}

TEST(BuiltinTables, CalibratedNodes) {
    struct Case {
        int nTable;
        std::array<int, 3> node;
        Ink4 ink;
    };
    // Full red at 16, 0, 0 needs magenta and yellow: Plain gives both 1023, Natural holds yellow
    // at 746. The grey rows of Plain follow black as it fades from 795 at node 2 through 408 and
    // 128 to 0 at node 8.
    const Case cases[] = {
        {kLutPlain, {16, 0, 0}, {0, 1023, 1023, 0}},
        {kLutPlain, {0, 16, 16}, {1023, 0, 0, 0}},
        {kLutPlain, {2, 2, 2}, {580, 462, 462, 795}},
        {kLutPlain, {4, 4, 4}, {576, 473, 473, 408}},
        {kLutPlain, {6, 6, 6}, {489, 419, 419, 128}},
        {kLutPlain, {8, 8, 8}, {368, 319, 319, 0}},
        {kLutNatural, {16, 0, 0}, {0, 1023, 746, 0}},
        {kLutNatural, {0, 16, 16}, {602, 0, 87, 0}},
        {kLutVivid, {16, 0, 0}, {0, 1023, 855, 0}},
        {kLutVivid, {0, 16, 16}, {1023, 0, 0, 0}},
        {kLutPlainDither, {4, 4, 4}, {516, 516, 516, 516}},
        {kLutPlainDither, {8, 8, 8}, {202, 202, 202, 202}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Node(c.nTable, c.node[0], c.node[1], c.node[2]), c.ink)
            << "table " << c.nTable << " node " << c.node[0] << ", " << c.node[1] << ", "
            << c.node[2];
    }
    // The quick vivid table must equal the vivid one in all kLutValues entries, so the vivid rows
    // above hold for it too.
    EXPECT_TRUE(std::equal(kBuiltinColorTables[kLutVividQuick],
                           kBuiltinColorTables[kLutVividQuick] + kLutValues,
                           kBuiltinColorTables[kLutVivid]));
}

TEST(BuiltinTables, InksGrowMonotonicallyFromWhiteToEachCorner) {
    // Black is left out as a corner, because colour inks do not keep growing towards it: Plain
    // cyan is 580 at node 2 but 0 at node 0.
    const std::array<std::array<int, 3>, 6> corners = {
        {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}, {0, 16, 16}, {16, 0, 16}, {16, 16, 0}}};
    for (int t = 0; t < kBuiltinLutCount; ++t) {
        for (const auto& corner : corners) {
            for (int s = 1; s <= 16; ++s) {
                // Step 0 is white and step 16 the corner; axes at 16 stay there and the others
                // fall together. For corner 16, 0, 0 step 4 is node 16, 12, 12.
                auto at = [&](int step) {
                    return Node(t, corner[0] == 16 ? 16 : 16 - step,
                                corner[1] == 16 ? 16 : 16 - step, corner[2] == 16 ? 16 : 16 - step);
                };
                const Ink4 prev = at(s - 1), cur = at(s);
                for (std::size_t ink = 0; ink < 4; ++ink) {
                    ASSERT_GE(cur[ink], prev[ink])
                        << "table " << t << " corner " << corner[0] << corner[1] << corner[2]
                        << " step " << s << " ink " << ink;
                }
            }
        }
    }
}

TEST(BuiltinTables, GreyAxisStaysNeutralAndDarkensTowardsBlack) {
    for (int t = 0; t < kBuiltinLutCount; ++t) {
        for (int n = 0; n <= 16; ++n) {
            const Ink4 g = Node(t, n, n, n);
            if (IsDither(t)) {
                // Stacked under black: four equal amounts.
                EXPECT_TRUE(g[0] == g[1] && g[1] == g[2] && g[2] == g[3])
                    << "table " << t << " node " << n;
            } else {
                // Balanced: magenta and yellow equal, cyan a little stronger.
                EXPECT_EQ(g[1], g[2]) << "table " << t << " node " << n;
                EXPECT_GE(g[0], g[1]) << "table " << t << " node " << n;
            }
            // Node 0 has no darker neighbour, and n - 1 would leave the grid; its balance has been
            // checked above.
            if (n == 0) continue;
            const Ink4 darker = Node(t, n - 1, n - 1, n - 1);
            EXPECT_GE(darker[3], g[3]) << "black, table " << t << " node " << n;
            // Above the shadows, where black has handed over, every ink fades.
            if (n > 4 || IsDither(t)) {
                // Nodes 1 to 4 are skipped for non-dither tables, as colour ink rises there from 0
                // at black: Plain magenta goes from 0 at node 0 to 462 at node 2 and 473 at node
                // 4.
                for (std::size_t ink = 0; ink < 3; ++ink) {
                    EXPECT_GE(darker[ink], g[ink])
                        << "table " << t << " node " << n << " ink " << ink;
                }
            }
        }
    }
}

TEST(BuiltinTables, NeighbouringNodesDoNotJump) {
    // Next to black the calibrated grey axis itself brings colour ink in
    // quickly (cyan 0 at node 0, 580 at node 2) and hands black over fast
    // (795 at node 2, 408 at node 4); above the shadows steps stay small.
    auto limitFor = [](int level) {
        // The limits leave room for the calibrated slopes: Plain cyan gains 580 in the first two
        // steps, 290 on average, and black falls by 387 from node 2 to node 4, about 194 a step,
        // just under 200.
        return level == 0 ? 460 : level == 1 ? 300 : level <= 4 ? 200 : 140;
    };
    for (int t = 0; t < kBuiltinLutCount; ++t) {
        for (int i = 0; i < 17; ++i) {
            for (int j = 0; j < 17; ++j) {
                for (int k = 0; k < 17; ++k) {
                    const Ink4 here = Node(t, i, j, k);
                    // Looking forward along each axis is enough: the pair with the node behind was
                    // tested when that node was the current one.
                    const std::array<std::array<int, 3>, 3> next = {
                        {{i + 1, j, k}, {i, j + 1, k}, {i, j, k + 1}}};
                    for (const auto& n : next) {
                        if (n[0] > 16 || n[1] > 16 || n[2] > 16) continue;
                        const Ink4 there = Node(t, n[0], n[1], n[2]);
                        // The largest coordinate decides, so the wide limits apply just near
                        // black: node 0, 0, 10 has level 10 and limit 140.
                        const int level = std::max({i, j, k});
                        const int limit = limitFor(level);
                        for (std::size_t ink = 0; ink < 4; ++ink) {
                            ASSERT_LE(std::abs(int{there[ink]} - int{here[ink]}), limit)
                                << "table " << t << " node " << i << ", " << j << ", " << k
                                << " ink " << ink;
                        }
                    }
                }
            }
        }
    }
}

struct CurveCase {
    int nSet;
    // One list for the three colour inks, whose curves must share these values at the sample
    // points.
    std::array<int, 5> color;
    std::array<int, 5> black;
    std::array<int, 5> gray;
};

constexpr std::array<int, 5> kCurveX = {0, 64, 128, 192, 255};

TEST(BuiltinCurves, CalibratedPoints) {
    // Grey points depend on the mode alone: the Natural and Vivid sets of one mode share a list.
    // The two Quick sets share all their points.
    constexpr std::array<int, 5> kHighGray = {0, 2039, 7638, 20027, 49151};
    constexpr std::array<int, 5> kNormalGray = {0, 4641, 15561, 32736, 65535};
    constexpr std::array<int, 5> kFastGray = {0, 9047, 27223, 47049, 65535};
    constexpr std::array<int, 5> kQuick = {0, 17105, 33249, 49467, 65535};
    constexpr std::array<int, 5> kQuickBlack = {0, 18334, 35376, 51063, 65535};
    constexpr std::array<int, 5> kQuickGray = {0, 21181, 40115, 53931, 65535};
    const CurveCase cases[] = {
        {kCurvesHighNatural,
         {0, 4993, 12706, 24892, 49151},
         {0, 6137, 14918, 26656, 49151},
         kHighGray},
        {kCurvesNormalNatural,
         {0, 8762, 20495, 36238, 65535},
         {0, 8762, 20495, 36238, 65535},
         kNormalGray},
        {kCurvesFastNatural,
         {0, 13718, 28343, 44883, 65535},
         {0, 13718, 28343, 44883, 65535},
         kFastGray},
        {kCurvesQuickNatural, kQuick, kQuickBlack, kQuickGray},
        {kCurvesHighVivid,
         {0, 3745, 8645, 15418, 24064},
         {0, 6445, 15430, 26945, 48127},
         kHighGray},
        {kCurvesNormalVivid,
         {0, 5377, 11433, 18848, 26624},
         {0, 10611, 23612, 37669, 53247},
         kNormalGray},
        {kCurvesFastVivid,
         {0, 10354, 21338, 32565, 45055},
         {0, 15060, 31037, 47367, 65535},
         kFastGray},
        {kCurvesQuickVivid, kQuick, kQuickBlack, kQuickGray},
    };
    for (const CurveCase& c : cases) {
        // A set is one flat array of curves with 256 entries each: the three colour inks come
        // first, then black, and the grey curve starts at kCurveGrayStart.
        const std::uint16_t* set = kBuiltinCurveSets[c.nSet];
        for (std::size_t n = 0; n < kCurveX.size(); ++n) {
            const auto x = static_cast<std::size_t>(kCurveX[n]);
            for (std::size_t ink = 0; ink < 3; ++ink)
                EXPECT_EQ(set[ink * 256 + x], c.color[n]) << "set " << c.nSet;
            EXPECT_EQ(set[3 * 256 + x], c.black[n]) << "set " << c.nSet;
            EXPECT_EQ(set[kCurveGrayStart + x], c.gray[n]) << "set " << c.nSet;
        }
        // The values from kCurveOffsetStart up to the grey curve must be zero; ASSERT ends the
        // test at the first one that is not.
        for (std::size_t n = kCurveOffsetStart; n < kCurveGrayStart; ++n)
            ASSERT_EQ(set[n], 0) << "set " << c.nSet;
    }
}

TEST(BuiltinCurves, AreMonotonicAndSmooth) {
    for (int s = 0; s < kBuiltinCurveCount; ++s) {
        for (std::size_t curve : {0u, 1u, 2u, 3u, 8u}) {
            const std::uint16_t* p = kBuiltinCurveSets[s] + curve * 256;
            for (int x = 1; x < 256; ++x)
                ASSERT_GE(p[x], p[x - 1]) << "set " << s << " curve " << curve << " at " << x;
            // No kinks at the calibrated points: the slope changes gradually.
            for (int x = 1; x < 255; ++x) {
                // Second difference, the change of slope at x: values 100, 110, 125 give 125 - 220
                // + 100 = 5. The two ends are left out for lack of a neighbour.
                const int bend = int{p[x + 1]} - 2 * int{p[x]} + int{p[x - 1]};
                ASSERT_LE(std::abs(bend), 12) << "set " << s << " curve " << curve << " at " << x;
            }
        }
    }
}

}  // namespace
}  // namespace qn
