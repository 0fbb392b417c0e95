// Halftone selection: the method, the multi-level bit and its "I" command,
// the mode row by print mode, media and paper, the seeding of the error
// lines, and the freeze after the page's first dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/OrderedDither.h"
#include "engine/output/JobCommands.h"
#include "tests/halftone/HalftoneFixture.h"
#include "tests/support/OutputCapture.h"

namespace qn {
namespace {

using test::HalftoneJob;

constexpr std::uint8_t kGraphics = 1, kPhoto = 2, kCustom = 3;

class ModeSelectionTest : public ::testing::Test {
  protected:
    ModeSelectionTest() : job_(128, 16) {
        EngineContext& ctx = job_.Ctx();
        ctx.bMultiLevel = 1;
        ctx.nColorMode = kColorModeColor;
        ctx.wPaperSize = 9;  // A4
    }

    EngineContext& Ctx() { return job_.Ctx(); }
    // Runs the selection; what it sent to the printer lands in sent_.
    void Select() {
        test::OutputCapture out;
        SelectHalftoneMode(&Ctx(), &job_.Band());
        sent_ = out.Take();
    }

    HalftoneJob job_;
    std::vector<std::uint8_t> sent_;
};

TEST_F(ModeSelectionTest, MethodFromTheDocumentAndForcingRules) {
    struct Case {
        std::uint8_t document, halftone, before;
        std::uint16_t mode;
        std::int16_t media;
        std::uint32_t slowDrying;
        std::uint8_t method;
    };
    const Case cases[] = {
        {kGraphics, 2, 0, 0x300, 4, 0, kMethodDither},
        {kPhoto, 1, 0, 0x300, 4, 0, kMethodDiffusion},
        {kCustom, 1, 0, 0x300, 4, 0, kMethodDither},
        {kCustom, 2, 0, 0x300, 4, 0, kMethodDiffusion},
        {0, 1, kMethodDither, 0x300, 4, 0, kMethodDither},  // unknown: the page's decision stays
        {0, 1, kMethodDiffusion, 0x300, 4, 0, kMethodDiffusion},
        {0, 1, 0, 0x300, 4, 0, kMethodDiffusion},
        {kGraphics, 1, 0, 0x500, 4, 0, kMethodDiffusion},  // fine classes
        {kGraphics, 1, 0, 0x700, 4, 0, kMethodDiffusion},
        {kGraphics, 1, 0, 0x5300, 4, 0, kMethodDiffusion},  // mono with four inks
        {kGraphics, 1, 0, 0x1300, 4, 0, kMethodDither},
        {kGraphics, 1, 0, 0x4300, 4, 0, kMethodDither},
        {kGraphics, 1, 0, 0x300, 8, 0, kMethodDiffusion},
        {kGraphics, 1, 0, 0x300, 0, 1, kMethodDiffusion},  // slow drying plain
        {kGraphics, 1, 0, 0x300, 12, 1, kMethodDiffusion},
        {kGraphics, 1, 0, 0x300, 0, 0, kMethodDither},
        {kGraphics, 1, 0, 0x300, 1, 1, kMethodDither},
    };
    for (const Case& c : cases) {
        Ctx().nDocumentType = c.document;
        Ctx().nHalftone = c.halftone;
        Ctx().nHalftoneMethod = c.before;
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = c.media;
        Ctx().bSlowDrying = c.slowDrying;
        Ctx().nColorMode = (c.mode & kModeMono) != 0 ? kColorModeMono : kColorModeColor;
        Select();
        EXPECT_EQ(Ctx().nHalftoneMethod, c.method) << "document " << int{c.document} << " mode "
                                                   << std::hex << c.mode << " media " << c.media;
    }
}

// Bit 0x2000 is recomputed on every band; the "I" command that the band
// pipeline sends after the selection carries its depth byte.
TEST_F(ModeSelectionTest, MultiLevelBitAndBitDepthCommand) {
    struct Case {
        std::uint8_t document;
        std::uint16_t mode;
        std::uint32_t multiLevel;
        std::uint16_t result;
        std::uint8_t depth;
    };
    const Case cases[] = {
        {kPhoto, 0x107, 1, 0x107, 0x10},      {kPhoto, 0x205, 1, 0x2205, 0x31},
        {kPhoto, 0x300, 1, 0x2300, 0x31},     {kPhoto, 0x2300, 0, 0x300, 0x10},
        {kGraphics, 0x2300, 1, 0x300, 0x10},  // dither: never two-bit
        {kGraphics, 0x500, 1, 0x2500, 0x31},  // forced diffusion
        {kPhoto, 0x505, 1, 0x505, 0x10},      {kPhoto, 0x510, 1, 0x2510, 0x31},
        {kPhoto, 0x515, 1, 0x515, 0x10},      {kPhoto, 0x520, 1, 0x2520, 0x31},
        {kPhoto, 0x525, 1, 0x525, 0x10},      {kPhoto, 0x600, 1, 0x2600, 0x31},
        {kPhoto, 0x710, 1, 0x2710, 0x31},     {kPhoto, 0x1300, 1, 0x3300, 0x30},
        {kGraphics, 0x1300, 1, 0x1300, 0x00}, {kGraphics, 0x5300, 1, 0x7300, 0x31},
    };
    Ctx().nMediaType = 4;
    for (const Case& c : cases) {
        Ctx().nDocumentType = c.document;
        Ctx().wPrintMode = c.mode;
        Ctx().bMultiLevel = c.multiLevel;
        Ctx().nColorMode = (c.mode & kModeMono) != 0 ? kColorModeMono : kColorModeColor;
        Select();
        EXPECT_EQ(Ctx().wPrintMode, c.result) << std::hex << c.mode;
        EXPECT_TRUE(sent_.empty()) << "the band pipeline sends \"I\", not the selection";
        EXPECT_EQ(BitDepthByte(Ctx().wPrintMode), c.depth) << std::hex << c.mode;
    }
}

LineKernel BinaryKernel() {
    return &DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>;
}
LineKernel FourLevelKernel() {
    return &DiffuseLinesWith<QuantizeForward, QuantizeBackward>;
}
LineKernel WideKernel() {
    return &DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>;
}

// The row each job gets: kernel, geometry, quantizers, levels, ink mode.
TEST_F(ModeSelectionTest, RowByPrintModeMediaAndPaper) {
    struct Case {
        const char* name;
        std::uint8_t document, halftone;
        std::uint16_t mode;
        std::int16_t media;
        std::uint16_t paper;
        std::int16_t color;
        LineKernel kernel;
        std::uint32_t stride, perByte, bits, repeat;
        Quantizer forward;
        const LevelSet* levels;
        int inkMode;
    };
    const Case cases[] = {
        {"fine plain graphics", kGraphics, 1, 0x500, 0, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW1, 0},
        {"fine inkjet", kGraphics, 1, 0x500, 1, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW3, 0},
        {"fine glossy", kPhoto, 1, 0x500, 3, 9, 2, WideKernel(), 3088, 4, 2, 2, QuantizeWideForward,
         &kLevelsW3, 0},
        {"fine transparency", kPhoto, 1, 0x510, 4, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW1, 0},
        {"fine type 11", kPhoto, 1, 0x500, 11, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW3, 0},
        {"custom dither normal", kCustom, 1, 0x300, 4, 9, 2, DitherLines, 1544, 8, 1, 1, nullptr,
         nullptr, 0},
        {"graphics draft", kGraphics, 1, 0x107, 4, 9, 2, DitherLines, 1544, 8, 1, 4, nullptr,
         nullptr, 0},
        {"graphics fast", kGraphics, 1, 0x205, 4, 9, 2, DitherLines, 1544, 8, 1, 2, nullptr,
         nullptr, 0},
        {"graphics transparency", kGraphics, 1, 0x310, 4, 9, 2, DitherLines, 1544, 8, 1, 1, nullptr,
         nullptr, 0},
        {"plain envelope normal", kPhoto, 1, 0x300, 0, 20, 2, FourLevelKernel(), 1544, 4, 2, 1,
         QuantizeForward, &kLevelsM2, 0},
        {"plain envelope fast", kPhoto, 1, 0x205, 0, 91, 2, FourLevelKernel(), 1544, 4, 2, 2,
         QuantizeForward, &kLevelsM2, 0},
        {"plain envelope draft", kPhoto, 1, 0x107, 0, 27, 2, BinaryKernel(), 1544, 8, 1, 4,
         QuantizeBinaryForward, &kLevelsB, 0},
        {"plain A4 normal", kPhoto, 1, 0x300, 0, 9, 2, FourLevelKernel(), 1544, 4, 2, 1,
         QuantizeForward, &kLevelsM1, 0},
        {"QuarnelGlossy photo", kPhoto, 1, 0x600, 9, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW4, 0},
        {"QuarnelGlossy highest", kPhoto, 1, 0x700, 9, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW4, 0},
        {"inkjet photo", kPhoto, 1, 0x600, 1, 9, 2, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW1, 0},
        // QuarnelGlossy below Fine has no coated row: the plain key's row.
        {"QuarnelGlossy draft", kPhoto, 1, 0x107, 9, 9, 2, BinaryKernel(), 1544, 8, 1, 4,
         QuantizeBinaryForward, &kLevelsB, 0},
        {"QuarnelGlossy fast", kPhoto, 1, 0x205, 9, 9, 2, FourLevelKernel(), 1544, 4, 2, 2,
         QuantizeForward, &kLevelsM1, 0},
        {"QuarnelGlossy normal", kPhoto, 1, 0x300, 9, 9, 2, FourLevelKernel(), 1544, 4, 2, 1,
         QuantizeForward, &kLevelsM1, 0},
        {"mono black", kPhoto, 1, 0x1300, 4, 9, 1, FourLevelKernel(), 1544, 4, 2, 1,
         QuantizeForward, &kLevelsM1, 1},
        {"mono black dither", kGraphics, 1, 0x1300, 4, 9, 1, DitherLines, 1544, 8, 1, 1, nullptr,
         nullptr, 1},
        {"mono four inks", kGraphics, 1, 0x5300, 4, 9, 1, FourLevelKernel(), 1544, 4, 2, 1,
         QuantizeForward, &kLevelsM1, 16},
        {"mono four inks fine", kGraphics, 1, 0x5500, 3, 9, 1, WideKernel(), 3088, 4, 2, 2,
         QuantizeWideForward, &kLevelsW3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ctx().nDocumentType = c.document;
        Ctx().nHalftone = c.halftone;
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = c.media;
        Ctx().wPaperSize = c.paper;
        Ctx().nColorMode = c.color;
        Ctx().pfnQuantizeForward = nullptr;
        job_.State().aInk = {};
        Select();
        EXPECT_EQ(Ctx().pfnLineKernel, c.kernel);
        EXPECT_EQ(Ctx().nPlaneStride, c.stride);
        EXPECT_EQ(Ctx().nPixelsPerByte, c.perByte);
        EXPECT_EQ(Ctx().nBitsPerPixel, c.bits);
        EXPECT_EQ(Ctx().nHorizontalRepeat, c.repeat);
        EXPECT_EQ(Ctx().pfnQuantizeForward, c.forward);
        EXPECT_EQ(job_.State().nInkMode, c.inkMode);
        EXPECT_EQ(job_.State().pNoise, kNoiseTable.data());
        if (c.levels == nullptr) continue;
        for (const InkChannel& ink : job_.State().aInk) {
            const LevelSet got = {ink.nThreshold3,    ink.nThreshold2, ink.nThreshold1,
                                  ink.nAmount3,       ink.nAmount2,    ink.nAmount1,
                                  ink.nZeroThreshold, ink.nZeroAmount};
            EXPECT_EQ(got, *c.levels);
        }
    }
}

TEST_F(ModeSelectionTest, DiffusionKeys) {
    struct Case {
        std::uint16_t mode;
        std::int16_t media;
        std::uint16_t paper;
        std::uint32_t key;
    };
    const Case cases[] = {
        {0x2500, 0, 9, 0x2500},  {0x2500, 1, 9, 0x2520},  {0x2300, 0, 20, 0x2310},
        {0x2600, 9, 9, 0x2620},  {0x2300, 1, 9, 0x2300},  {0x2300, 9, 9, 0x2320},
        {0x2510, 4, 9, 0x2500},  {0x7300, 3, 9, 0x2300},  {0x2500, 0, 37, 0x2510},
        {0x2500, 10, 9, 0x2520}, {0x2300, 8, 20, 0x2300}, {0x0107, 0, 73, 0x0117},
    };
    for (const Case& c : cases) {
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = c.media;
        Ctx().wPaperSize = c.paper;
        EXPECT_EQ(DiffusionKey(&Ctx()), c.key)
            << std::hex << c.mode << " media " << std::dec << c.media;
    }
}

// Seeding fills 2 x width + 8 entries of each error line from the ink's seed
// table, and nothing beyond; the output width follows the print mode.
TEST_F(ModeSelectionTest, SeedingCoversTheOutputWidth) {
    struct Case {
        std::uint16_t mode;
        int bandWidth;
    };
    const Case cases[] = {{0x500, 50}, {0x300, 100}, {0x107, 25}, {0x205, 50}};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            std::fill(job_.ErrorLine(i).begin(), job_.ErrorLine(i).end(), 777);
        job_.Band().nWidth = c.bandWidth;
        Ctx().nDocumentType = kPhoto;
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = 4;
        job_.State().nSlotParity = 1;
        job_.State().nNoiseIndex2 = 33;
        job_.State().nNoiseIndex = 500;
        Select();
        const auto& line = job_.ErrorLine(0);  // C
        EXPECT_EQ(line[11], 252);
        EXPECT_EQ(line[79], 252);
        EXPECT_EQ(line[206], -4);
        EXPECT_EQ(line[207], 252);
        EXPECT_EQ(line[208], 777) << std::hex << c.mode;
        EXPECT_EQ(job_.ErrorLine(1)[27], 252);
        EXPECT_EQ(job_.ErrorLine(2)[43], 252);
        EXPECT_EQ(job_.ErrorLine(3)[63], 252);
        EXPECT_EQ(job_.ErrorLine(3)[62], -4);
        EXPECT_EQ(job_.State().nSlotParity, 0);
        EXPECT_EQ(job_.State().nNoiseIndex2, 0);
        EXPECT_EQ(job_.State().nNoiseIndex, 500);  // never reset in a job
    }
    // Wider pages repeat the seed table every 256 entries.
    std::fill(job_.ErrorLine(0).begin(), job_.ErrorLine(0).end(), 777);
    job_.Band().nWidth = 130;
    Ctx().wPrintMode = 0x300;
    Select();
    EXPECT_EQ(job_.ErrorLine(0)[256 + 11], 252);
    EXPECT_EQ(job_.ErrorLine(0)[263], -4);
    EXPECT_EQ(job_.ErrorLine(0)[268], 777);
    // Ordered dither does not touch the error lines.
    std::fill(job_.ErrorLine(0).begin(), job_.ErrorLine(0).end(), 777);
    Ctx().nDocumentType = kGraphics;
    Select();
    EXPECT_EQ(job_.ErrorLine(0)[11], 777);
}

// The band pipeline's part, as it drives the selection: a band without a dot
// leaves the page blank and resets the method.
class PageOfBands : public ModeSelectionTest {
  protected:
    std::uint8_t Band(bool ink) {
        job_.FillAll(255, 255, 255);
        if (ink) job_.FillRect(40, 3, 60, 9, 0, 0, 0);
        Select();
        // Bands without ink skip the kernel.
        const std::uint8_t result =
            ink ? Ctx().pfnLineKernel(&Ctx(), 0, &job_.Band(), 16, 0, 128) : 0;
        Ctx().wInkOnPage = static_cast<std::uint16_t>(Ctx().wInkOnPage | result);
        if (Ctx().wInkOnPage == 0) Ctx().nHalftoneMethod = 0;
        return result;
    }
};

// White bands repeat the row load and the seeding; the first band with a dot
// is diffused from fresh seeds and freezes row and error lines for the rest
// of the page, while the dot depth (the band pipeline's "I" command) is still
// decided for every band.
TEST_F(PageOfBands, FirstDotFreezesRowAndErrorLines) {
    Ctx().nDocumentType = kPhoto;
    Ctx().wPrintMode = 0x300;
    Ctx().nMediaType = 4;
    job_.SetInk(0, 0, 0, 600);
    // Entry 0 is margin: seeded, never written by the kernels.
    for (int band = 0; band < 3; ++band) {
        job_.ErrorLine(3)[0] = 999;
        job_.ErrorLine(3)[100] = 999;
        job_.State().nSlotParity = 1;
        EXPECT_EQ(Band(false), 0);
        EXPECT_EQ(job_.ErrorLine(3)[0], -4) << "band " << band;  // reseeded
        EXPECT_EQ(job_.ErrorLine(3)[100], -4) << "band " << band;
        EXPECT_EQ(job_.State().nSlotParity, 0);
        EXPECT_EQ(Ctx().nHalftoneMethod, 0);
    }
    job_.State().nSlotParity = 1;
    job_.ErrorLine(3)[0] = 999;
    EXPECT_NE(Band(true), 0);
    EXPECT_EQ(Ctx().nHalftoneMethod, kMethodDiffusion);
    EXPECT_EQ(job_.ErrorLine(3)[0], -4);
    EXPECT_EQ(job_.State().nSlotParity, 0);  // 16 lines from the fresh parity 0
    job_.ErrorLine(3)[0] = 999;
    const std::vector<std::int16_t> afterFirstDot = job_.ErrorLine(3);

    // Later bands: a changed medium does not reload the row, the error lines
    // run on, the dot depth is decided again.
    Ctx().nMediaType = 0;
    Ctx().wPaperSize = 20;  // would be key 0x2310
    Select();
    EXPECT_EQ(BitDepthByte(Ctx().wPrintMode), 0x31);
    EXPECT_EQ(job_.ErrorLine(3), afterFirstDot);
    EXPECT_EQ(job_.State().aInk[kHtInkK].nThreshold1, kLevelsM1[2]);
    EXPECT_EQ(Ctx().wPrintMode, 0x2300);
}

}  // namespace
}  // namespace qn
