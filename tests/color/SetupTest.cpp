// Colour set-up: rendering, the built-in choice, curve expansion and the
// adjustment tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/color/BuiltinTables.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "src_header/qnfiletool.h"
#include "tests/color/ColorTestSupport.h"

namespace qn {
namespace {

struct AdjustCase {
    int nBrightness, nContrast, nRedKey, nGreenKey, nBlueKey;
    int nTable;
    int nIndex;
    int nExpected;
};

TEST(AdjustTables, FollowBrightnessContrastAndKeys) {
    // Brightness adds 255 x b / 128, a key adds v x key / 128 and contrast adds (v - 128) x c /
    // 128, with quotients truncated toward zero and results clamped to 0..255. A colour table
    // applies brightness, then its key, then contrast, each on the result of the one before; gray
    // leaves out the key. With brightness 64, 50 becomes 177, and a key of -128 then brings it to
    // 0.
    const AdjustCase cases[] = {
        {64, 0, 0, 0, 0, kAdjustBrightness, 0, 127},  // 255 * 64 / 128 = 127
        {64, 0, 0, 0, 0, kAdjustBrightness, 128, 255},
        {64, 0, 0, 0, 0, kAdjustBrightness, 200, 255},
        {-10, 0, 0, 0, 0, kAdjustBrightness, 100, 81},  // -2550 / 128 truncates to -19
        {-10, 0, 0, 0, 0, kAdjustBrightness, 5, 0},
        {0, -128, 0, 0, 0, kAdjustContrast, 0, 128},
        {0, -128, 0, 0, 0, kAdjustContrast, 255, 128},
        {0, 127, 0, 0, 0, kAdjustContrast, 100, 73},  // -3556 / 128 truncates to -27
        {0, 127, 0, 0, 0, kAdjustContrast, 0, 0},
        {0, 127, 0, 0, 0, kAdjustContrast, 255, 255},
        {0, 0, 64, 0, 0, kAdjustRed, 100, 150},
        {0, 0, 64, 0, 0, kAdjustRed, 200, 255},
        {0, 0, 64, 0, 0, kAdjustGreen, 100, 100},
        {0, 0, 0, -64, 0, kAdjustGreen, 101, 51},  // -6464 / 128 truncates to -50
        {0, 0, 0, 0, 127, kAdjustBlue, 60, 119},
        {64, 0, -128, 0, 0, kAdjustRed, 50, 0},
        {-10, 50, 0, 0, 0, kAdjustGray, 100, 63},     // C[B[100]] = C[81] = 81 - 18
        {-10, 50, 90, 90, 90, kAdjustGray, 100, 63},  // keys leave gray alone
        {-10, 50, 0, 0, 0, kAdjustRed, 100, 63},
        {20, 30, 40, 0, 0, kAdjustRed, 10, 49},  // B = 10 + 39, keyed 49 + 15, C[64] = 64 - 15
    };
    for (const AdjustCase& c : cases) {
        test::ColorEngine engine;
        engine.ctx.nBrightness = static_cast<std::int16_t>(c.nBrightness);
        engine.ctx.nContrast = static_cast<std::int16_t>(c.nContrast);
        engine.ctx.nRedKey = static_cast<std::int16_t>(c.nRedKey);
        engine.ctx.nGreenKey = static_cast<std::int16_t>(c.nGreenKey);
        engine.ctx.nBlueKey = static_cast<std::int16_t>(c.nBlueKey);
        BuildAdjustTables(&engine.ctx);
        EXPECT_EQ(engine.adjust[static_cast<std::size_t>(c.nTable * kAdjustSize + c.nIndex)],
                  c.nExpected)
            << "table " << c.nTable << " index " << c.nIndex << " brightness " << c.nBrightness
            << " contrast " << c.nContrast;
    }
}

TEST(AdjustTables, ZeroSettingsGiveIdentityTables) {
    test::ColorEngine engine;
    // The engine starts with zeroed tables; this fill makes entry 0 count too, since a table left
    // unwritten would otherwise hold the right value there.
    std::fill(engine.adjust.begin(), engine.adjust.end(), std::uint8_t{0x77});
    BuildAdjustTables(&engine.ctx);
    for (int table = 0; table < 6; ++table) {
        for (int i = 0; i < kAdjustSize; ++i) {
            ASSERT_EQ(engine.adjust[static_cast<std::size_t>(table * kAdjustSize + i)], i)
                << "table " << table;
        }
    }
}

class CurveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 0xBEEF marks entries that have not been written. It is above 1023, so it can't be taken
        // for an expanded ink value.
        std::fill(engine_.curveArea.begin(), engine_.curveArea.end(), std::uint16_t{0xBEEF});
    }
    std::uint16_t* Points() { return engine_.ctx.pCurveSet; }
    test::ColorEngine engine_;
};

TEST_F(CurveTest, FlatCurveOfHalfScaleExpandsTo511) {
    std::fill(Points(), Points() + kCurveSetValues, std::uint16_t{32768});
    ExpandCurves(&engine_.ctx);
    for (int i = 0; i < 4 * kExpandedSize; ++i) ASSERT_EQ(engine_.ctx.pInkCurves[i], 511) << i;
    // The same bits read as a signed offset are -32768, which scales to -511.5 and is cut to -511,
    // toward zero and not down to -512.
    for (int i = 0; i < 4 * kExpandedSize; ++i)
        ASSERT_EQ(engine_.ctx.pKOffsets[i], -32768 * 1023 / 65535) << i;
    // The gray curve isn't stretched: it keeps one entry per point and just its values are scaled.
    for (int i = 0; i < kCurvePoints; ++i) ASSERT_EQ(engine_.ctx.pGrayCurve[i], 511) << i;
}

TEST_F(CurveTest, CurvesAreInterpolatedAndTruncatedTowardZero) {
    // Point e holds 200 e: entry i is i * 51000 / 65535 before truncation.
    for (int e = 0; e < kCurvePoints; ++e) {
        for (int ink = 0; ink < 4; ++ink) {
            Points()[kCurveInkStart + static_cast<std::size_t>(ink * kCurvePoints + e)] =
                static_cast<std::uint16_t>(200 * e);
            // Offsets are signed but share the unsigned 16-bit buffer, so the negative value is
            // stored as its bit pattern.
            Points()[kCurveOffsetStart + static_cast<std::size_t>(ink * kCurvePoints + e)] =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(-100 * e));
        }
        Points()[kCurveGrayStart + static_cast<std::size_t>(e)] =
            static_cast<std::uint16_t>(257 * e);
    }
    ExpandCurves(&engine_.ctx);
    // Offsets run at minus half the ink slope: entry 513 is 399.2 for ink and -199.6 for the
    // offset, cut to 399 and -199. The cases visit all four inks, each of which was given the same
    // points.
    const struct {
        int i;
        int ink;
        int offset;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {513, 1, -199}, {1000, 2, -389}, {1023, 3, -398}};
    // Expected curve values, paired with cases by position; the member of the same name is the ink
    // number.
    const int ink[] = {0, 0, 399, 778, 796};
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const std::size_t at = static_cast<std::size_t>(cases[n].ink * kExpandedSize + cases[n].i);
        EXPECT_EQ(engine_.ctx.pInkCurves[at], ink[n]) << "entry " << cases[n].i;
        EXPECT_EQ(engine_.ctx.pKOffsets[at], cases[n].offset) << "entry " << cases[n].i;
    }
    EXPECT_EQ(engine_.ctx.pGrayCurve[0], 0);
    EXPECT_EQ(engine_.ctx.pGrayCurve[100], 401);  // 25700 * 1023 / 65535 = 401.18
    EXPECT_EQ(engine_.ctx.pGrayCurve[255], 1023);
}

TEST_F(CurveTest, BlackOnlyMonoExpandsTheGrayCurveAlone) {
    std::fill(Points(), Points() + kCurveSetValues, std::uint16_t{65535});
    struct Case {
        std::int16_t nColorMode;
        std::uint16_t wPrintMode;
        bool bInks;
    };
    // The first two modes are black only and must leave the ink curves untouched; the gray curve
    // is expanded in all four cases.
    const Case cases[] = {
        {kColorModeMono, 0x1300, false},
        {kColorModeMono, 0x4300, false},
        {kColorModeMono, 0x5300, true},  // composite gray uses all four inks
        {kColorModeColor, 0x0300, true},
    };
    for (const Case& c : cases) {
        // Restores the 0xBEEF marks, as the previous case may have filled the ink curves. The
        // points live in another buffer and keep their 65535.
        SetUp();
        engine_.ctx.nColorMode = c.nColorMode;
        engine_.ctx.wPrintMode = c.wPrintMode;
        ExpandCurves(&engine_.ctx);
        EXPECT_EQ(engine_.ctx.pInkCurves[700], c.bInks ? 1023 : 0xBEEF) << std::hex << c.wPrintMode;
        EXPECT_EQ(engine_.ctx.pGrayCurve[17], 1023) << std::hex << c.wPrintMode;
    }
}

struct ChoiceCase {
    std::uint16_t wPrintMode;
    bool bMatchingOff;
    int nRendering;
    int nMethod;
    BuiltinLut nLut;
    BuiltinCurves nCurves;
    std::uint16_t wInkLimit;
};

TEST(BuiltinChoice, DependsOnClassMatchingRenderingAndMethod) {
    constexpr int N = kRenderNatural, V = kRenderVivid, D = kMethodDither, E = kMethodDiffusion;
    const ChoiceCase cases[] = {
        {0x100, true, N, D, kLutPlainDither, kCurvesQuickNatural, 2560},
        {0x100, true, V, E, kLutPlain, kCurvesQuickNatural, 2560},
        {0x100, false, N, E, kLutNaturalQuick, kCurvesQuickNatural, 2560},
        {0x100, false, N, D, kLutNaturalQuickDither, kCurvesQuickNatural, 2560},
        {0x100, false, V, E, kLutVividQuick, kCurvesQuickVivid, 2560},
        {0x100, false, V, D, kLutVividQuickDither, kCurvesQuickVivid, 2560},
        {0x200, true, V, E, kLutPlain, kCurvesFastNatural, 1664},
        {0x200, false, N, D, kLutNaturalDither, kCurvesFastNatural, 1664},
        {0x2200, false, V, E, kLutVivid, kCurvesFastVivid, 1664},
        {0x500, true, N, D, kLutPlain, kCurvesHighNatural, 928},
        {0x600, false, V, D, kLutVivid, kCurvesHighVivid, 928},
        {0x600, false, V, E, kLutVivid, kCurvesHighVivid, 928},
        {0x700, false, N, D, kLutNatural, kCurvesHighNatural, 928},
        {0x300, true, V, D, kLutPlainDither, kCurvesNormalNatural, 1216},
        {0x300, false, V, E, kLutVivid, kCurvesNormalVivid, 1216},
        {0x300, false, N, E, kLutNatural, kCurvesNormalNatural, 1216},
        {0x000, false, N, D, kLutNaturalDither, kCurvesNormalNatural, 1216},
        {0x400, false, V, D, kLutVividDither, kCurvesNormalVivid, 1216},
        {0x300, false, 0, E, kLutVivid, kCurvesNormalVivid, 1216},  // any rendering but 1 is vivid
    };
    for (const ChoiceCase& c : cases) {
        for (std::int16_t media : {0, 9}) {  // the choice ignores the media
            test::ColorEngine engine;
            engine.ctx.nMediaType = media;
            engine.ctx.wPrintMode = c.wPrintMode;
            engine.ctx.bColorMatch = c.bMatchingOff ? 0 : 1;
            engine.ctx.nDocumentType = 3;
            UseHalftoneMethod(&engine.ctx, static_cast<std::uint8_t>(c.nMethod));
            SelectBuiltinTables(&engine.ctx, c.nRendering);
            EXPECT_EQ(engine.ctx.pColorLut, kBuiltinColorTables[c.nLut])
                << std::hex << c.wPrintMode;
            EXPECT_TRUE(std::equal(engine.ctx.pCurveSet, engine.ctx.pCurveSet + kCurveSetValues,
                                   kBuiltinCurveSets[c.nCurves]))
                << std::hex << c.wPrintMode;
            EXPECT_EQ(engine.ctx.wInkLimit, c.wInkLimit) << std::hex << c.wPrintMode;
        }
    }
}

TEST(PrepareColor, RenderingFollowsTheDocumentType) {
    struct Case {
        std::uint8_t nDocumentType;
        std::uint32_t bNaturalColor;
        int nRendering;
    };
    // Type 1 is vivid and type 2 natural even against the flag, while the rows with other types
    // follow the flag.
    const Case cases[] = {{1, 1, kRenderVivid}, {2, 0, kRenderNatural}, {3, 1, kRenderNatural},
                          {3, 0, kRenderVivid}, {0, 1, kRenderNatural}, {9, 0, kRenderVivid}};
    for (const Case& c : cases) {
        test::ColorEngine engine;
        engine.ctx.nDocumentType = c.nDocumentType;
        engine.ctx.bNaturalColor = c.bNaturalColor;
        EXPECT_EQ(RenderingForDocument(&engine.ctx), c.nRendering) << int{c.nDocumentType};
    }
}

TEST(PrepareColor, MakesTablesCurvesAndAdjustmentsCurrent) {
    test::ColorEngine engine;
    std::strcpy(GetRcInfo()->szModel, "");
    EngineContext& ctx = engine.ctx;
    ctx.nDocumentType = 2;  // Photo: natural
    ctx.wPrintMode = 0x200;
    ctx.nBrightness = 64;
    // The constructor had set these; clearing them shows that PrepareColor points them into the
    // curve area itself.
    ctx.pInkCurves = nullptr;
    ctx.pGrayCurve = nullptr;
    PrepareColor(&ctx);
    EXPECT_EQ(ctx.pColorLut, kBuiltinColorTables[kLutNatural]);
    EXPECT_EQ(ctx.wInkLimit, 1664);
    EXPECT_EQ(ctx.pInkCurves, engine.curveArea.data());
    // The ink curves take 4 x 1024 values, and the offsets as many again, which puts the gray
    // curve at 8192.
    EXPECT_EQ(reinterpret_cast<std::uint16_t*>(ctx.pKOffsets), engine.curveArea.data() + 4096);
    EXPECT_EQ(ctx.pGrayCurve, engine.curveArea.data() + 8192);
    EXPECT_EQ(ctx.pCurveSet, engine.profile.data());
    // The curve set comes first in the buffer: 4 x 256 ink points, 4 x 256 offsets and 256 gray
    // points make 2304 values.
    EXPECT_EQ(ctx.pProfileLut, engine.profile.data() + 2304);
    // fast-natural ends at 65535: the last entry of every ink curve is 1023.
    EXPECT_EQ(ctx.pInkCurves[1023], 1023);
    EXPECT_EQ(ctx.pGrayCurve[255], 1023);
    // Brightness 64 lifts input 0 to 255 x 64 / 128 = 127, so the tables were built from the
    // current settings.
    EXPECT_EQ(engine.adjust[0], 127);
}

}  // namespace
}  // namespace qn
