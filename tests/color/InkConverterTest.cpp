// The one conversion of a pixel into ink amounts for every kernel: the ink
// stage of the band's method or the gray curve, and the cache of colours the
// kernels convert through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "engine/color/ColorConvert.h"
#include "engine/color/ColorSetup.h"
#include "engine/color/InkConverter.h"
#include "engine/halftone/HalftoneMethods.h"
#include "tests/color/ColorTestSupport.h"

namespace qn {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// What a kernel keeps of a colour, here the amounts themselves, with the
// number of conversions made so far.
int g_conversions = 0;
struct Amounts {
    InkAmounts a;
    static Amounts From(const InkAmounts& cmyk) {
        ++g_conversions;
        return {cmyk};
    }
};

class InkConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lut_ = test::PatternLut(11);
        engine_.ctx.pColorLut = lut_.data();
        BuildAdjustTables(&engine_.ctx);
        // Curves that halve every amount, a limit that the stacked stage
        // and the diffusion stage meet differently, a gray curve of its own.
        for (int ink = 0; ink < 4; ++ink)
            for (int v = 0; v < kExpandedSize; ++v)
                engine_.ctx.pInkCurves[ink * kExpandedSize + v] = static_cast<std::uint16_t>(v / 2);
        engine_.ctx.wInkLimit = 700;
        for (int g = 0; g < 256; ++g)
            engine_.ctx.pGrayCurve[g] = static_cast<std::uint16_t>(1023 - 3 * g);
        g_conversions = 0;
    }

    std::vector<std::uint16_t> lut_;
    test::ColorEngine engine_;
};

// Colour and composite gray take the method's ink stage after ConvertPixel;
// black-only mono takes the gray curve on black and no colour ink.
TEST_F(InkConverterTest, TheMethodsInkStageOrTheGrayCurve) {
    struct Case {
        std::uint8_t method;
        std::int16_t colorMode;
        int inkMode;
    };
    const Case cases[] = {
        {kMethodDiffusion, kColorModeColor, kInkModeColor},
        {kMethodDither, kColorModeColor, kInkModeColor},
        {kMethodDiffusion, kColorModeMono, kInkModeGray4},
        {kMethodDither, kColorModeMono, kInkModeBlackOnly},
        {kMethodDiffusion, kColorModeMono, kInkModeBlackOnly},
    };
    const Rgb colours[] = {{40, 90, 200}, {120, 120, 120}, {250, 3, 77}, {0, 0, 0}};
    for (const Case& c : cases) {
        UseHalftoneMethod(&engine_.ctx, c.method);
        engine_.ctx.nColorMode = c.colorMode;
        engine_.state.nInkMode = c.inkMode;
        for (const Rgb& rgb : colours) {
            InkAmounts device{};
            ConvertPixel(rgb.data(), device.data(), &engine_.ctx);
            InkAmounts expected{};
            if (c.inkMode == kInkModeBlackOnly)
                expected = {0, 0, 0, engine_.ctx.pGrayCurve[device[3] & 0xFF]};
            else if (c.method == kMethodDither)
                ApplyInkCurvesStacked(device.data(), expected.data(), &engine_.ctx);
            else
                ApplyInkCurves(device.data(), expected.data(), &engine_.ctx);
            EXPECT_EQ(ConvertToInk(rgb.data(), &engine_.ctx), expected)
                << "method " << int{c.method} << " ink mode " << c.inkMode << " colour "
                << int{rgb[0]} << "," << int{rgb[1]} << "," << int{rgb[2]};
        }
    }
}

// Many more colours than the cache has entries, in an order that repeats
// them: each gets its own conversion, never another colour's that shares its
// entry, and a repeat straight after costs no conversion.
TEST_F(InkConverterTest, EveryColourGetsItsOwnConversion) {
    InkConverter<Amounts> converter;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Rgb> colours(20000);
    for (Rgb& rgb : colours)
        rgb = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
               static_cast<std::uint8_t>(byte(rng))};
    for (int round = 0; round < 2; ++round)
        for (const Rgb& rgb : colours) {
            ASSERT_EQ(converter.Convert(&engine_.ctx, rgb.data()).a,
                      ConvertToInk(rgb.data(), &engine_.ctx));
            const int before = g_conversions;
            converter.Convert(&engine_.ctx, rgb.data());
            ASSERT_EQ(g_conversions, before);
        }
}

// The cache holds for one set of tables; once told to forget, it converts
// through the tables as they are now.
TEST_F(InkConverterTest, ForgettingTakesTheNewTables) {
    InkConverter<Amounts> converter;
    const Rgb rgb = {40, 90, 200};
    const InkAmounts before = converter.Convert(&engine_.ctx, rgb.data()).a;
    const std::vector<std::uint16_t> other = test::PatternLut(12);
    std::copy(other.begin(), other.end(), lut_.begin());
    converter.Forget();
    const InkAmounts after = converter.Convert(&engine_.ctx, rgb.data()).a;
    EXPECT_NE(after, before);
    EXPECT_EQ(after, ConvertToInk(rgb.data(), &engine_.ctx));
}

// A kernel call starts as if it had just met paper white and given it no
// ink, whatever the tables make of white; after another colour, white is
// converted like any other.
TEST_F(InkConverterTest, ACallStartsAtPaperWhiteWithNoInk) {
    const std::size_t white = LutNode(16, 16, 16);
    lut_[white] = lut_[white + 1] = lut_[white + 2] = lut_[white + 3] = 900;
    InkConverter<Amounts> converter;
    CallColours<Amounts> colours(converter, &engine_.ctx);
    const Rgb paper = {255, 255, 255};
    const Rgb ink = {10, 20, 30};
    EXPECT_FALSE(colours.Load(paper.data()));
    EXPECT_EQ(colours.Current().a, (InkAmounts{0, 0, 0, 0}));
    EXPECT_EQ(g_conversions, 1);  // the no-ink start itself, nothing converted
    EXPECT_TRUE(colours.Load(ink.data()));
    EXPECT_FALSE(colours.Load(ink.data()));
    EXPECT_TRUE(colours.Load(paper.data()));
    EXPECT_EQ(colours.Current().a, ConvertToInk(paper.data(), &engine_.ctx));
    EXPECT_NE(colours.Current().a, (InkAmounts{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qn
