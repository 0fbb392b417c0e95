// RGB to ink conversion: interpolation, shortcuts, mono paths, the neutral
// clean-up of ordered dither and both ink stages.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/color/ColorConvert.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "tests/color/ColorTestSupport.h"

namespace qn {
namespace {

using Ink4 = std::array<std::uint16_t, 4>;
using Rgb = std::array<std::uint8_t, 3>;

// One grid node, 0 to 16 on each axis, with its integer share of the result. Weighted divides by
// the sum of the shares, so they need not add up to a fixed total.
struct Corner {
    std::array<int, 3> node;
    std::uint32_t weight;
};

class ConvertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lut_ = test::PatternLut(7);
        // The context keeps a pointer into the vector. Changing elements in place is seen at once,
        // but assigning a new table to lut_ needs this pointer set again.
        engine_.ctx.pColorLut = lut_.data();
        BuildAdjustTables(&engine_.ctx);  // all settings 0: identity
    }

    Ink4 Convert(const Rgb& rgb) {
        Ink4 out{};
        ConvertPixel(rgb.data(), out.data(), &engine_.ctx);
        return out;
    }

    Ink4 Node(int i, int j, int k) const {
        const std::size_t at = LutNode(i, j, k);
        return {lut_[at], lut_[at + 1], lut_[at + 2], lut_[at + 3]};
    }

    // Integer mean, rounded down by one division at the end. The largest sum, 1023 x 43690, is
    // about 44.7 million and fits 32 bits.
    Ink4 Weighted(const std::vector<Corner>& corners) const {
        Ink4 out{};
        for (int ink = 0; ink < 4; ++ink) {
            std::uint32_t sum = 0, weights = 0;
            for (const Corner& c : corners) {
                sum +=
                    c.weight * Node(c.node[0], c.node[1], c.node[2])[static_cast<std::size_t>(ink)];
                weights += c.weight;
            }
            out[static_cast<std::size_t>(ink)] = static_cast<std::uint16_t>(sum / weights);
        }
        return out;
    }

    std::vector<std::uint16_t> lut_;
    test::ColorEngine engine_;
};

// A step of n sixteenths between two sorted fractions weighs n x 8192 / 3, rounded down. For
// fractions (3, 9, 14) the steps are 2, 5, 6 and 3, giving 5461, 13653, 16384 and 8192; a full
// step of 16 gives 43690.
TEST_F(ConvertTest, InterpolatesBetweenTheCornersOfTheTetrahedron) {
    struct Case {
        Rgb rgb;
        std::vector<Corner> corners;
    };
    const std::vector<Case> cases = {
        // Fractions (8, 0, 0): the mean of two nodes along red.
        {{8, 0, 0}, {{{0, 0, 0}, 21845}, {{1, 0, 0}, 21845}}},
        // Fractions (8, 8, 8): the two end corners only.
        {{24, 40, 8}, {{{1, 2, 0}, 21845}, {{2, 3, 1}, 21845}}},
        // Fractions (4, 12, 0): green first, then red; weights sum to 43689.
        {{4, 12, 0}, {{{0, 0, 0}, 10922}, {{0, 1, 0}, 21845}, {{1, 1, 0}, 10922}}},
        // Fractions (3, 9, 14): blue, green, red.
        {{19, 57, 94},
         {{{1, 3, 5}, 5461}, {{1, 3, 6}, 13653}, {{1, 4, 6}, 16384}, {{2, 4, 6}, 8192}}},
        // On the nodes: no interpolation at all.
        {{16, 32, 48}, {{{1, 2, 3}, 43690}}},
        // 255 lies on node 16 as index 15 with a full step.
        {{255, 0, 0}, {{{16, 0, 0}, 43690}}},
        {{255, 255, 128}, {{{16, 16, 8}, 43690}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int{c.rgb[0]} << ", " << int{c.rgb[1]} << ", " << int{c.rgb[2]});
        EXPECT_EQ(Convert(c.rgb), Weighted(c.corners));
    }
}

TEST_F(ConvertTest, WhiteAndBlackAreTakenFromTheEndNodesWithoutCleanUp) {
    // End nodes that are not neutral show whether the dither clean-up ran.
    lut_[LutNode(0, 0, 0) + 1] = 20;
    lut_[LutNode(16, 16, 16) + 2] = 30;
    UseHalftoneMethod(&engine_.ctx, kMethodDither);
    engine_.ctx.nBrightness = 40;
    engine_.ctx.nRedKey = -70;
    BuildAdjustTables(&engine_.ctx);
    EXPECT_EQ(Convert({255, 255, 255}), Node(16, 16, 16)) << "white whatever the adjustments";

    engine_.ctx.nBrightness = -128;  // every adjusted value becomes 0
    engine_.ctx.nRedKey = 0;
    BuildAdjustTables(&engine_.ctx);
    EXPECT_EQ(Convert({40, 90, 200}), Node(0, 0, 0)) << "adjusted values summing to 0";
}

TEST_F(ConvertTest, OrderedDitherMakesInterpolatedNeutralsEqualUnderBlack) {
    for (const Rgb& rgb :
         {Rgb{100, 100, 100}, Rgb{8, 8, 8}, Rgb{100, 100, 101}, Rgb{250, 250, 250}}) {
        UseHalftoneMethod(&engine_.ctx, kMethodDiffusion);
        const Ink4 plain = Convert(rgb);
        UseHalftoneMethod(&engine_.ctx, kMethodDither);
        const Ink4 dither = Convert(rgb);
        const bool neutral = rgb[0] == rgb[1] && rgb[1] == rgb[2];
        const Ink4 expected =
            neutral ? Ink4{plain[0], plain[0], plain[0], std::max(plain[3], plain[0])} : plain;
        EXPECT_EQ(dither, expected) << int{rgb[0]} << ", " << int{rgb[1]} << ", " << int{rgb[2]};
    }
}

TEST_F(ConvertTest, BlackOnlyMonoGivesTheAdjustedBlackAmount) {
    engine_.ctx.nColorMode = kColorModeMono;
    engine_.state.nInkMode = kInkModeBlackOnly;
    std::uint8_t* gray = engine_.adjust.data() + kAdjustGray * kAdjustSize;
    // Written straight into the gray table that SetUp built, so BuildAdjustTables must not run
    // after this. Entry 0 holds 90, so the 0 expected for white can't have come from the table.
    for (int i = 0; i < kAdjustSize; ++i) gray[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    struct Case {
        Rgb rgb;
        std::uint16_t amount;
    };
    // Gray weighs red, green and blue by 30, 59 and 11 hundredths, rounded down, and 255 minus
    // gray is the table index. For 100, 150, 200 that is 255 - 140 = 115, and the entry is 115 ^
    // 0x5A = 41.
    const Case cases[] = {
        {{255, 255, 255}, 0},                   // gray 255: 0, the table is not consulted
        {{0, 0, 0}, 255 ^ 0x5A},                // gray 0: amount 255 through the table
        {{100, 150, 200}, (255 - 140) ^ 0x5A},  // gray (3000 + 8850 + 2200) / 100 = 140
        {{254, 255, 255}, (255 - 254) ^ 0x5A},  // 25470 / 100 rounds down to 254
    };
    for (const Case& c : cases) {
        const std::uint16_t a = c.amount;
        EXPECT_EQ(Convert(c.rgb), (Ink4{a, a, a, a})) << int{c.rgb[0]};
    }
}

TEST_F(ConvertTest, CompositeGrayInterpolatesTheGrayWithoutAdjustments) {
    // Taken while the engine is still in colour mode with zero settings; 140 is the gray of 100,
    // 150, 200, so both calls must interpolate at the same point.
    const Ink4 reference = Convert({140, 140, 140});
    engine_.ctx.nColorMode = kColorModeMono;
    engine_.state.nInkMode = kInkModeGray4;
    engine_.ctx.nBrightness = 90;  // must not matter on this path
    // Were the rebuilt table used, 140 + 179 would be clamped to 255 and the result would be the
    // white node.
    BuildAdjustTables(&engine_.ctx);
    EXPECT_EQ(Convert({100, 150, 200}), reference);
    EXPECT_EQ(Convert({255, 255, 255}), Node(16, 16, 16));
    EXPECT_EQ(Convert({0, 0, 0}), Node(0, 0, 0));
}

// Tetrahedral interpolation with exact weights, one explicit case per
// tetrahedron of the unit cube.
std::array<double, 4> ReferenceInterpolation(const std::vector<std::uint16_t>& lut,
                                             const Rgb& rgb) {
    int index[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // Node 16 stands for 255: the last cell spans 240..255.
        const int x = rgb[static_cast<std::size_t>(a)];
        // Index 15 is the highest, so index + 1 stays within the 17 nodes of an axis. Value 248
        // gives index 15 and fraction 0.5, while 255 gets 1.0 instead of 15 / 16.
        index[a] = x == 255 ? 15 : x / 16;
        f[a] = x == 255 ? 1.0 : (x - 16.0 * index[a]) / 16.0;
    }
    auto v = [&](int di, int dj, int dk, int ink) {
        return static_cast<double>(lut[LutNode(index[0] + di, index[1] + dj, index[2] + dk) +
                                       static_cast<std::size_t>(ink)]);
    };
    const double r = f[0], g = f[1], b = f[2];
    std::array<double, 4> out{};
    for (int ink = 0; ink < 4; ++ink) {
        const double c000 = v(0, 0, 0, ink), c111 = v(1, 1, 1, ink);
        double c = 0.0;
        // Each branch walks from corner 000 to 111, stepping along the axis with the largest
        // fraction first and the smallest last. With equal fractions several branches fit and give
        // the same value, so the order of the tests doesn't matter.
        if (r >= g && g >= b) {
            c = c000 + r * (v(1, 0, 0, ink) - c000) + g * (v(1, 1, 0, ink) - v(1, 0, 0, ink)) +
                b * (c111 - v(1, 1, 0, ink));
        } else if (r >= b && b >= g) {
            c = c000 + r * (v(1, 0, 0, ink) - c000) + b * (v(1, 0, 1, ink) - v(1, 0, 0, ink)) +
                g * (c111 - v(1, 0, 1, ink));
        } else if (b >= r && r >= g) {
            c = c000 + b * (v(0, 0, 1, ink) - c000) + r * (v(1, 0, 1, ink) - v(0, 0, 1, ink)) +
                g * (c111 - v(1, 0, 1, ink));
        } else if (g >= r && r >= b) {
            c = c000 + g * (v(0, 1, 0, ink) - c000) + r * (v(1, 1, 0, ink) - v(0, 1, 0, ink)) +
                b * (c111 - v(1, 1, 0, ink));
        } else if (g >= b && b >= r) {
            c = c000 + g * (v(0, 1, 0, ink) - c000) + b * (v(0, 1, 1, ink) - v(0, 1, 0, ink)) +
                r * (c111 - v(0, 1, 1, ink));
        } else {
            c = c000 + b * (v(0, 0, 1, ink) - c000) + g * (v(0, 1, 1, ink) - v(0, 0, 1, ink)) +
                r * (c111 - v(0, 1, 1, ink));
        }
        out[static_cast<std::size_t>(ink)] = c;
    }
    return out;
}

TEST_F(ConvertTest, AgreesWithExactInterpolationOverRandomColoursAndTables) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> edge(0, 3);
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        lut_ = test::PatternLut(seed);
        engine_.ctx.pColorLut = lut_.data();
        for (int n = 0; n < 5000; ++n) {
            Rgb rgb{};
            for (auto& c : rgb) {
                // Lean on the special values: node values and 255.
                const int kind = edge(rng);
                // A channel is forced to 255 in about a quarter of the draws and to a multiple of
                // 16 in another quarter, such as 192 for 200; the rest are plain bytes.
                c = static_cast<std::uint8_t>(kind == 0   ? 255
                                              : kind == 1 ? 16 * (byte(rng) / 16)
                                                          : byte(rng));
            }
            const Ink4 got = Convert(rgb);
            const std::array<double, 4> want = ReferenceInterpolation(lut_, rgb);
            for (std::size_t ink = 0; ink < 4; ++ink) {
                // Truncated weights shift the mean by well under half a unit;
                // the division then rounds down.
                ASSERT_GT(got[ink], want[ink] - 1.5)
                    << int{rgb[0]} << ", " << int{rgb[1]} << ", " << int{rgb[2]};
                ASSERT_LT(got[ink], want[ink] + 0.5)
                    << int{rgb[0]} << ", " << int{rgb[1]} << ", " << int{rgb[2]};
            }
        }
    }
}

class InkStageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Identity curves and zero offsets unless a test says otherwise.
        for (int ink = 0; ink < 4; ++ink) {
            // The four curves lie one after another, kExpandedSize entries each. The offsets are
            // already zero because each test gets a new engine with a cleared curve area.
            for (int v = 0; v < kExpandedSize; ++v) {
                engine_.ctx.pInkCurves[ink * kExpandedSize + v] = static_cast<std::uint16_t>(v);
            }
        }
    }

    Ink4 Diffusion(const Ink4& in, std::uint16_t limit) {
        engine_.ctx.wInkLimit = limit;
        Ink4 out{};
        ApplyInkCurves(in.data(), out.data(), &engine_.ctx);
        return out;
    }

    Ink4 Stacked(const Ink4& in, std::uint16_t limit) {
        engine_.ctx.wInkLimit = limit;
        Ink4 out{};
        ApplyInkCurvesStacked(in.data(), out.data(), &engine_.ctx);
        return out;
    }

    test::ColorEngine engine_;
};

struct InkCase {
    Ink4 in;
    std::uint16_t limit;
    Ink4 out;
};

// Black is kept up to the limit and the colour inks share what is left: f is the room times 256
// over their sum, and each is multiplied by f / 256. Both steps round down, so the total may end
// below the limit: 500, 300, 100, 400 comes to 1214 under a limit of 1216.
TEST_F(InkStageTest, DiffusionLimitsTheTotalByScalingTheColourInks) {
    const InkCase cases[] = {
        {{700, 700, 0, 0}, 1216, {607, 607, 0, 0}},               // f = 1216 * 256 / 1400 = 222
        {{100, 100, 100, 1000}, 928, {0, 0, 0, 928}},             // black alone exceeds the limit
        {{100, 100, 100, 928}, 928, {0, 0, 0, 928}},              // k equal to the limit
        {{300, 300, 300, 316}, 1216, {300, 300, 300, 316}},       // exactly at the limit
        {{500, 300, 100, 400}, 1216, {453, 271, 90, 400}},        // f = 816 * 256 / 900 = 232
        {{1023, 1023, 1023, 1023}, 2560, {511, 511, 511, 1023}},  // f = 1537 * 256 / 3069 = 128
    };
    for (const InkCase& c : cases) EXPECT_EQ(Diffusion(c.in, c.limit), c.out);
}

TEST_F(InkStageTest, DiffusionOffsetsAreIndexedByBlackAndLimitedBeforeTheCurves) {
    std::int16_t* offsets = engine_.ctx.pKOffsets;
    std::uint16_t* curves = engine_.ctx.pInkCurves;
    for (int v = 0; v < kExpandedSize; ++v)
        curves[v] = static_cast<std::uint16_t>(v / 2);  // C curve
    offsets[0 * kExpandedSize + 200] = 2000;            // C, pushed past the top
    offsets[1 * kExpandedSize + 200] = -900;            // M, pushed below 0
    offsets[2 * kExpandedSize + 200] = 17;              // Y
    offsets[3 * kExpandedSize + 200] = -50;             // K itself
    // All offsets are read at the incoming black of 200, not at its shifted value of 150. C is 100
    // + 2000, clamped to 1023 before the curve halves it, since the curve has no entry beyond
    // that; M stops at 0 and Y is 40 + 17.
    EXPECT_EQ(Diffusion({100, 300, 40, 200}, 4000), (Ink4{1023 / 2, 0, 57, 150}));
    // Another black value reads other offsets (all zero here).
    EXPECT_EQ(Diffusion({100, 300, 40, 201}, 4000), (Ink4{50, 300, 40, 201}));
}

// The limit counts black plus what each colour has above it. For 600, 600, 0, 200 the parts above
// are 400, 400 and 0; with room for 600, f = 192 turns 400 into 300, and adding black back gives
// 500, 500, 200.
TEST_F(InkStageTest, StackedRaisesColourToBlackAndLimitsWhatLiesAbove) {
    const InkCase cases[] = {
        {{300, 100, 0, 200}, 4000, {300, 200, 200, 200}},  // colour raised to black
        {{600, 600, 0, 200}, 800, {500, 500, 200, 200}},   // f = 600 * 256 / 800 = 192
        {{100, 100, 100, 900}, 800, {0, 0, 0, 800}},       // black alone over the limit
        {{1023, 0, 0, 0}, 1023, {1023, 0, 0, 0}},          // exactly at the limit
    };
    for (const InkCase& c : cases) EXPECT_EQ(Stacked(c.in, c.limit), c.out);
}

TEST_F(InkStageTest, StackedUsesTheCurvesButNoOffsets) {
    std::uint16_t* curves = engine_.ctx.pInkCurves;
    for (int v = 0; v < kExpandedSize; ++v)
        curves[3 * kExpandedSize + v] = static_cast<std::uint16_t>(v / 4);
    engine_.ctx.pKOffsets[400] = 300;
    // Black passes its curve first, 400 to 100, and colour is raised to that result: C from 50 and
    // Y from 90 both end at 100. An applied offset would have taken C to 350.
    EXPECT_EQ(Stacked({50, 400, 90, 400}, 4000), (Ink4{100, 400, 100, 100}));
}

}  // namespace
}  // namespace qn
