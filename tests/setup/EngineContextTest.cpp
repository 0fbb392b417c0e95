// The engine context of a job: print mode, raster-method key, output flags and engine memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/RasterMethodTable.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/EngineSetup.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/MulDiv.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "src_header/qnfiletool.h"
#include "tests/support/JobRecords.h"

namespace qn {
namespace {

using Choices = std::vector<std::pair<int, const char*>>;

int ResolutionOf(const Choices& choices) {
    for (const auto& [item, name] : choices) {
        if (item == kParamResolution) return ResolutionIndexFromName(name);
    }
    // Must stay in step with RunSetup, which selects Normal when a test names no resolution;
    // otherwise the job's image size would contradict its settings.
    return 2;
}

class EngineContextTest : public ::testing::Test {
  protected:
    void TearDown() override { FreeEngineMemory(); }
    // The job's settings chosen by value name (Normal unless named), then the
    // start of the job as far as the engine context.
    void RunSetup(const Choices& choices, int nMedia = 0) {
        ResetRcInfo();
        SetSelectionParam(kParamResolution, "Normal", GetRcInfo(), 0);
        for (const auto& [item, name] : choices)
            ASSERT_EQ(SetSelectionParam(item, name, GetRcInfo(), 0), 0) << name;
        const char* paper = GetParamValueName("PaperType", GetRcInfo());
        JobInfo job = test::A4JobInfo(ResolutionOf(choices),
                                      std::string(paper).find("_B") != std::string::npos);
        job.nMedia = static_cast<std::int16_t>(nMedia);
        settings = PrintSettings{};
        ctx = EngineContext{};
        ps = PageState{};
        ps.pSettings = &settings;
        ps.pContext = &ctx;
        ps.pBand = &band;
        BuildPrintSettings(&job, &ps);
        BuildEngineContext(&ps);
        ResetOutputState(&ctx);
    }
    PrintSettings settings{};
    EngineContext ctx{};
    BandInfo band{};
    PageState ps{};
};

TEST_F(EngineContextTest, PrintModeRasterMethodAndBuffering) {
    // In the mode's third hex digit from the right, Draft gives 1, Fast 2, Normal 3, Fine 5, Photo
    // 6 and Highest 7. The digit to its left is odd for mono and even for colour. Draft on A4 or
    // Letter gives the flags 0x05, but Legal gives 0. Transparencies select method 4 and Com-10
    // method 16; a borderless paper selects 0x80 at Fast but 0 at Draft.
    const struct {
        const char* what;
        Choices choices;
        int media;  // Media inner value
        unsigned mode, method, flags;
        int dpi;
    } cases[] = {
        {"colour normal photo A4", {{kParamPaperType, "A4"}}, 0, 0x2300, 0, 0, 600},
        {"mono draft graphics A4",
         {{kParamColorOrMono, "Mono"},
          {kParamResolution, "Draft"},
          {kParamDocument, "Graphics"},
          {kParamPaperType, "A4"}},
         0,
         0x1107,
         0,
         0x05,
         150},
        {"mono draft graphics Letter",
         {{kParamColorOrMono, "Mono"},
          {kParamResolution, "Draft"},
          {kParamDocument, "Graphics"},
          {kParamPaperType, "Letter"}},
         0,
         0x1107,
         0,
         0x05,
         150},
        {"mono draft graphics Legal",
         {{kParamColorOrMono, "Mono"},
          {kParamResolution, "Draft"},
          {kParamDocument, "Graphics"},
          {kParamPaperType, "Legal"}},
         0,
         0x1107,
         0,
         0,
         150},
        {"mono fine graphics glossy",
         {{kParamColorOrMono, "Mono"}, {kParamResolution, "Fine"}, {kParamDocument, "Graphics"}},
         2,
         0x5500,
         0,
         0,
         600},
        {"mono fine photo glossy",
         {{kParamColorOrMono, "Mono"}, {kParamResolution, "Fine"}},
         2,
         0x7500,
         0,
         0,
         600},
        {"colour fine graphics transparencies",
         {{kParamResolution, "Fine"}, {kParamDocument, "Graphics"}},
         3,
         0x510,
         4,
         0,
         600},
        {"colour normal photo transparencies", {}, 3, 0x2310, 4, 0, 600},
        {"transparencies at photo", {{kParamResolution, "Photo"}}, 3, 0x2600, 4, 0, 600},
        {"plain Com-10", {{kParamPaperType, "Env10"}}, 0, 0x2300, 16, 0, 600},
        {"borderless A4 fast",
         {{kParamPaperType, "QnA4_B"}, {kParamResolution, "Fast"}},
         0,
         0x2205,
         0x80,
         0,
         300},
        {"borderless A4 draft",
         {{kParamPaperType, "QnA4_B"}, {kParamResolution, "Draft"}},
         0,
         0x107,
         0,
         0x05,
         150},
        {"custom diffusion fast",
         {{kParamDocument, "Custom"}, {kParamResolution, "Fast"}},
         0,
         0x2205,
         0,
         0,
         300},
        {"custom dither fast",
         {{kParamDocument, "Custom"}, {kParamHalfTone, "Dither"}, {kParamResolution, "Fast"}},
         0,
         0x205,
         0,
         0,
         300},
        {"mono slow drying plain",
         {{kParamColorOrMono, "Mono"}, {kParamSlowDrying, "ON"}},
         0,
         0x7300,
         0,
         0,
         600},
        {"mono plain", {{kParamColorOrMono, "Mono"}}, 0, 0x3300, 0, 0, 600},
        {"colour highest photo", {{kParamResolution, "Highest"}}, 0, 0x2700, 0, 0, 600},
        {"colour quarnel glossy", {}, 5, 0x2300, 0, 0, 600},
    };
    for (const auto& c : cases) {
        RunSetup(c.choices, c.media);
        EXPECT_EQ(ctx.wPrintMode, c.mode) << c.what;
        EXPECT_EQ(ctx.nRasterMethod, c.method) << c.what;
        EXPECT_EQ(ctx.bOutFlags, c.flags) << c.what;
        EXPECT_EQ(ctx.wDpi, c.dpi) << c.what;
    }
}

TEST_F(EngineContextTest, A4FieldsAtNormal) {
    RunSetup({{kParamPaperType, "A4"}});
    EXPECT_EQ(ctx.nColorMode, 2);
    EXPECT_EQ(ctx.wPaperSize, 9);
    EXPECT_EQ(ctx.wPaperWidthMm10, 2127);  // 1005 x 254 / 120
    EXPECT_EQ(ctx.wPaperSource, 7);
    EXPECT_EQ(ctx.nPaperWidth600, 5025);  // 1005 x 600 / 120
    // The height passes through units of 1/120 inch and loses its fraction there: 841 points are
    // 1401.67 units, cut to 1401, and 1401 x 5 = 7005. Converting directly would give 7008.
    EXPECT_EQ(ctx.nPaperHeight600, 7005);
    EXPECT_EQ(ctx.nOffsetY, -116);      // -14 pt
    // The values agree with adding half the divisor and then cutting toward zero, which is uneven
    // for negative numbers: (-16 x 600 + 36) / 72 = -132.8 becomes -132, though the exact value is
    // -133.3. For the right limit, (587 x 600 + 36) / 72 gives 4892.
    EXPECT_EQ(ctx.nOffsetX, -132);      // -16 pt
    EXPECT_EQ(ctx.nPrintRight, 4892);   // 587 pt
    EXPECT_EQ(ctx.nPrintBottom, 6892);  // 827 pt
    EXPECT_EQ(ctx.nDocumentType, 2);
    EXPECT_EQ(ctx.nHalftone, 2);
    EXPECT_EQ(ctx.nColorMatch, 1);
    EXPECT_EQ(ctx.bNaturalColor, 1u);
    EXPECT_EQ(ctx.bColorMatch, 1u);
    EXPECT_EQ(ctx.nCompressMethod, 3);
    EXPECT_EQ(ctx.bMultiLevel, 1u);
    EXPECT_EQ(ctx.bBiDirection, 1u);
    EXPECT_EQ(ctx.bBiDirection2, 1u);
    EXPECT_EQ(ctx.wThickness, 0);
    EXPECT_EQ(ctx.nResolution, 2);
    EXPECT_EQ(ctx.nTailStart, 0u);
}

// The engine's numbers do not follow the order in which the usage text lists the choices. Natural
// is 1, Vivid 0 and None 2; Diffusion is 2 and Dither 1; Graphics is 1, Photo 2 and Custom 3.
TEST_F(EngineContextTest, SettingFieldsFromTheirChoices) {
    RunSetup({{kParamBiDir, "OFF"},
              {kParamMirror, "ON"},
              {kParamSlowDrying, "ON"},
              {kParamColorMatch, "Vivid"},
              {kParamDocument, "Graphics"},
              {kParamHalfTone, "Dither"},
              {kParamPaperSource, "Tray2"}});
    EXPECT_EQ(ctx.bBiDirection, 0u);
    EXPECT_EQ(ctx.bMirror, 1u);
    EXPECT_EQ(ctx.bSlowDrying, 1u);
    EXPECT_EQ(ctx.nColorMatch, 0);
    EXPECT_EQ(ctx.bNaturalColor, 0u);
    EXPECT_EQ(ctx.nDocumentType, 1);
    EXPECT_EQ(ctx.nHalftone, 1);
    EXPECT_EQ(ctx.wPaperSource, 2);

    ctx.bNaturalColor = 0;
    RunSetup({{kParamColorMatch, "None"}, {kParamDocument, "Custom"}});
    EXPECT_EQ(ctx.nColorMatch, 2);
    EXPECT_EQ(ctx.bColorMatch, 0u);
    EXPECT_EQ(ctx.bNaturalColor, 0u);  // left as the zero-filled record had it
    EXPECT_EQ(ctx.nDocumentType, 3);
}

TEST_F(EngineContextTest, MediaTypeCodes) {
    // Indexed by the inner media value. The values 0 and 4, and also 8 and 9, share the code 0, so
    // the code cannot be turned back into a media.
    const int expected[] = {0, 1, 3, 4, 0, 9, 12, 13, 0, 0};
    for (int media = 0; media < 10; ++media) {
        RunSetup({}, media);
        EXPECT_EQ(ctx.nMediaType, expected[media]) << media;
    }
}

TEST_F(EngineContextTest, ColourAdjustmentsAreSignExtended) {
    // The settings are filled by hand, without BuildPrintSettings, to put chosen bytes into the
    // packed words. No band is attached, as building the context does not need one.
    settings = PrintSettings{};
    settings.wBrightContrast = 0x05FD;
    settings.wRedGreen = 0x80FF;
    settings.wBlueKey = 0x02EC;
    settings.wEngineFlags = kEngineFlags;
    ctx = EngineContext{};
    ps = PageState{};
    ps.pSettings = &settings;
    ps.pContext = &ctx;
    BuildEngineContext(&ps);
    // Each word packs two signed bytes, the first-named value in the low one: 0x05FD splits into
    // 0xFD = -3 for brightness and 0x05 = 5 for contrast. In the same way 0x80FF gives red -1 and
    // green -128, the lowest value a byte can hold.
    EXPECT_EQ(ctx.nBrightness, -3);
    EXPECT_EQ(ctx.nContrast, 5);
    EXPECT_EQ(ctx.nRedKey, -1);
    EXPECT_EQ(ctx.nGreenKey, -128);
    // Only the low byte 0xEC = -20 is the blue key; the 0x02 above it must not reach the result.
    EXPECT_EQ(ctx.nBlueKey, -20);
}

TEST(MulDiv, TruncatesAndWrapsIn32Bits) {
    EXPECT_EQ(MulDiv(1005, 600, 120), 5025);
    EXPECT_EQ(MulDiv(1005, 254, 120), 2127);
    // The quotient -3.5 is cut toward zero, not rounded down to -4. Offsets left of or above the
    // origin depend on this.
    EXPECT_EQ(MulDiv(-7, 1, 2), -3);
    // The product 10000000000 keeps only its low 32 bits: less 2 x 4294967296 it is 1410065408.
    // Widening the product would change this result.
    EXPECT_EQ(MulDiv(100000, 100000, 1), 1410065408);  // the product is not widened
    // A zero divisor gives 0 instead of stopping the program.
    EXPECT_EQ(MulDiv(5, 5, 0), 0);
}

TEST(LineStores, CountByModeAndMethod) {
    // The count follows the resolution digit of the mode: with method 0 the digits 1, 2, 3, 5, 6
    // and 7 give 1, 2, 4, 8, 16 and 40, and 0x80 counts the same way where it is tried. Method 4
    // with 0x310 and 0x510 doubles the plain counts to 8 and 16. Methods 16 and 4 fall back to a
    // single store at digit 6, and method 16 also at 7.
    const struct {
        std::uint16_t mode;
        std::uint8_t method;
        int count;
    } cases[] = {
        {0x107, 0, 1},  {0x205, 0, 2},     {0x300, 0, 4},      {0x500, 0, 8},   {0x600, 0, 16},
        {0x700, 0, 40}, {0x2300, 0x80, 4}, {0x5700, 0x80, 40}, {0x1107, 16, 1}, {0x2205, 16, 2},
        {0x300, 16, 4}, {0x500, 16, 8},    {0x600, 16, 1},     {0x700, 16, 1},  {0x310, 4, 8},
        {0x510, 4, 16}, {0x610, 4, 1},
    };
    for (const auto& c : cases) {
        EngineContext ctx{};
        ctx.wPrintMode = c.mode;
        ctx.nRasterMethod = c.method;
        // The method is a byte that a stream would print as a character, hence the conversion to
        // int.
        EXPECT_EQ(LineStoreCount(&ctx), c.count)
            << std::hex << c.mode << " method " << int{c.method};
    }
}

TEST(EngineMemory, BlockSizesByModeAndWidth) {
    // In these rows the digits 5, 6 and 7 double both the store size and the width: 4892 becomes
    // 9784, and 5175 becomes 10350. The store size stays the same for both print widths, so only
    // the error lines grow with the paper.
    const struct {
        std::uint16_t mode;
        std::uint8_t method;
        std::int16_t dpi;
        std::int32_t printRight;
        std::size_t unit, stores, width;
    } cases[] = {
        {0x2300, 0, 600, 4892, 586720, 4, 4892},
        {0x1107, 0, 150, 4892, 586720, 1, 4892},  // 1223 dots at 150 dpi, four output dots each
        {0x2205, 0, 300, 4892, 586720, 2, 4892},
        {0x2500, 0, 600, 4892, 1173440, 8, 9784},
        {0x2700, 0x80, 600, 5175, 1173440, 40, 10350},
        {0x2610, 4, 600, 4892, 1173440, 1, 9784},
        {0x310, 4, 600, 4892, 586720, 8, 4892},
    };
    for (const auto& c : cases) {
        EngineContext ctx{};
        ctx.wPrintMode = c.mode;
        ctx.nRasterMethod = c.method;
        ctx.wDpi = c.dpi;
        ctx.nPrintRight = c.printRight;
        // The block as laid down: stores, tables, halftone state, four error
        // lines of 4E + 96 bytes and the curve area; the halftone state's
        // area is its real size instead of 188 bytes.
        const std::size_t specified = c.unit * c.stores + 16 * c.width + 20796;
        // The constant 20796 is the sum of the parts that do not depend on the width: 1792 for the
        // tables, 188 for the halftone state, 4 x 96 for the ends of the error lines and 18432 for
        // the curve area. The real state area then takes the place of the 188.
        EXPECT_EQ(EngineBlockSize(&ctx), specified - 188 + kHalftoneStateArea)
            << std::hex << c.mode;
    }
    EXPECT_GE(kHalftoneStateArea, sizeof(HalftoneState));
    EXPECT_GE(kHalftoneStateArea, 188u);
    // The literal total holds only where the structure fits into 188 bytes; with wider pointers it
    // can be larger, and then the comparison above is the one that counts.
    if (sizeof(HalftoneState) <= 188) {
        EngineContext normal{};
        normal.wPrintMode = 0x2300;
        normal.wDpi = 600;
        normal.nPrintRight = 4892;
        EXPECT_EQ(EngineBlockSize(&normal), 2445948u);  // 2346880 + 78272 + 20796
    }
}

TEST_F(EngineContextTest, EngineMemoryLayoutAndRelease) {
    RunSetup({{kParamPaperType, "A4"}});
    ASSERT_EQ(AllocateEngineMemory(&ps), 0);
    std::uint8_t* block = EngineBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(ProfileBuffer(), nullptr);
    EXPECT_EQ(ctx.pProfileBuffer, ProfileBuffer());
    const std::size_t unit = 586720;
    // Normal with method 0 uses four stores, laid end to end from the start of the block. Writing
    // begins at the start of each, and the fifth entry stays null to show that it is not in use.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ctx.aLineStore[i].pStart, block + i * unit);
        EXPECT_EQ(ctx.aLineStore[i].pWrite, block + i * unit);
    }
    EXPECT_EQ(ctx.aLineStore[4].pStart, nullptr);
    EXPECT_EQ(ctx.pAdjustTables, block + 4 * unit);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pHalftoneState), block + 4 * unit + 1792);
    // The structure is placed inside a byte block, so its alignment has to follow from the
    // offsets: 4 x 586720 + 1792 is a multiple of 16, and a change to either size could break
    // that.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ctx.pHalftoneState) % alignof(HalftoneState), 0u);
    EXPECT_EQ(ctx.pHalftoneState->nNoiseIndex, 0);
    EXPECT_EQ(ctx.pHalftoneState->aInk[kHtInkY].pErrWrite, nullptr);
    // One error line has four bytes for each of the 4892 output dots plus 96 more, 19664 bytes in
    // all.
    const std::size_t line = 4 * 4892 + 96;
    auto* c = reinterpret_cast<std::uint8_t*>(ctx.pErrorLineC);
    EXPECT_EQ(c, block + 4 * unit + 1792 + kHalftoneStateArea);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pErrorLineM), c + line);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pErrorLineY), c + 2 * line);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pErrorLineK), c + 3 * line);
    // Error left by an earlier job would show in the first lines of the new one, so the four lines
    // must start at zero.
    EXPECT_TRUE(std::all_of(c, c + 4 * line, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pCurveArea), c + 4 * line);
    // The curve area has to end exactly where the block does. The size calculation and the placing
    // of the areas are separate, so a new area must be added to both.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(ctx.pCurveArea) + 18432,
              block + EngineBlockSize(&ctx));

    // The profile buffer is a separate allocation, so both pointers are checked after the one call
    // that releases them.
    FreeEngineMemory();
    EXPECT_EQ(EngineBlock(), nullptr);
    EXPECT_EQ(ProfileBuffer(), nullptr);
    FreeEngineMemory();  // a second release does nothing
}

}  // namespace
}  // namespace qn
