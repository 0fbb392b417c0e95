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
        // Two-bit output is allowed from the start; a test that wants it off clears this itself.
        ctx.bMultiLevel = 1;
        ctx.nColorMode = kColorModeColor;
        ctx.wPaperSize = 9;  // A4
    }

    EngineContext& Ctx() { return job_.Ctx(); }
    // Runs the selection; what it sent to the printer lands in sent_.
    void Select() {
        // The capture lives for one selection, so sent_ holds the bytes of the latest call and
        // nothing from earlier ones.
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
        // The band's row goes with the decision; every later stage reads it.
        ASSERT_NE(Ctx().pHalftoneMethod, nullptr);
        EXPECT_EQ(Ctx().pHalftoneMethod->nCode, c.method);
    }
}

// Bit 0x2000 is recomputed on every band; the "I" command that the band
// pipeline sends after the selection carries its depth byte.
TEST_F(ModeSelectionTest, MultiLevelBitAndBitDepthCommand) {
    struct Case {
        std::uint8_t document;
        std::uint16_t mode;
        std::uint32_t multiLevel;
        // The selection writes its decision back into wPrintMode, so the mode is both input and
        // result. A bit 0x2000 already set on entry does not survive by itself: photo mode 0x2300
        // with multi-level off comes back as 0x300.
        std::uint16_t result;
        std::uint8_t depth;
    };
    // The bit needs diffusion and bMultiLevel, and even then 0x107, 0x505, 0x515 and 0x525 stay
    // one-bit. The depth byte follows the resulting mode: 0x31 with the bit and 0x10 without it,
    // except for mono black, where the two are 0x30 and 0x00.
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

// A template specialization has the same address throughout the program, so these pointers can be
// compared with the one the selection stores in the context. The quantizers are template
// arguments, so each pair makes a kernel of its own.
LineKernel BinaryKernel() {
    return &DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>;
}
LineKernel FourLevelKernel() {
    return &DiffuseLinesWith<QuantizeForward, QuantizeBackward>;
}
// Fine rows use the doubled kernel, a different template from the one behind the binary and
// four-level rows.
LineKernel WideKernel() {
    return &DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>;
}

// The row each job gets: kernel, geometry, quantizers, levels, ink mode.
TEST_F(ModeSelectionTest, RowByPrintModeMediaAndPaper) {
    // The kernel, the output geometry and the forward quantizer of the row
    // kinds.
    struct RowKind {
        LineKernel kernel;
        std::uint32_t stride, perByte, bits;
        Quantizer forward;
    };
    // In each kind the bits times the pixels per byte make 8. The stride sets the room on a plane
    // line: 3088 x 4 and 1544 x 8 both hold 12352 pixels, while a four-level row with 1544 x 4
    // holds 6176.
    const RowKind kWideRow = {WideKernel(), 3088, 4, 2, QuantizeWideForward};
    const RowKind kFourLevelRow = {FourLevelKernel(), 1544, 4, 2, QuantizeForward};
    const RowKind kBinaryRow = {BinaryKernel(), 1544, 8, 1, QuantizeBinaryForward};
    // Dither has no quantizer, so the context's forward pointer is expected to be null.
    const RowKind kDitherRow = {DitherLines, 1544, 8, 1, nullptr};
    // The cases name the members they set, and C++ requires those names in the order of
    // declaration here. A member left out takes its default, such as A4 paper, colour output and
    // halftone setting 1.
    struct Case {
        const char* name;
        std::uint8_t document;
        std::uint8_t halftone = 1;
        std::uint16_t mode;
        std::int16_t media;
        std::uint16_t paper = 9;  // A4
        std::int16_t color = kColorModeColor;
        RowKind row;
        std::uint32_t repeat;
        // Null means that no levels are compared, as for the dither rows.
        const LevelSet* levels = nullptr;
        int inkMode = kInkModeColor;
    };
    // The repeat follows the class of the print mode: 4 for 0x107, 2 for 0x205, 1 for 0x300 and 2
    // from 0x500 up. The levels also depend on medium and paper. Medium 1 gets kLevelsW3 at 0x500
    // but kLevelsW1 at 0x600, and plain medium 0 at 0x300 gets kLevelsM1 on paper 9 but kLevelsM2
    // on envelope 20.
    const Case cases[] = {
        {.name = "fine plain graphics",
         .document = kGraphics,
         .mode = 0x500,
         .media = 0,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW1},
        {.name = "fine inkjet",
         .document = kGraphics,
         .mode = 0x500,
         .media = 1,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW3},
        {.name = "fine glossy",
         .document = kPhoto,
         .mode = 0x500,
         .media = 3,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW3},
        {.name = "fine transparency",
         .document = kPhoto,
         .mode = 0x510,
         .media = 4,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW1},
        {.name = "fine type 11",
         .document = kPhoto,
         .mode = 0x500,
         .media = 11,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW3},
        {.name = "custom dither normal",
         .document = kCustom,
         .mode = 0x300,
         .media = 4,
         .row = kDitherRow,
         .repeat = 1},
        {.name = "graphics draft",
         .document = kGraphics,
         .mode = 0x107,
         .media = 4,
         .row = kDitherRow,
         .repeat = 4},
        {.name = "graphics fast",
         .document = kGraphics,
         .mode = 0x205,
         .media = 4,
         .row = kDitherRow,
         .repeat = 2},
        {.name = "graphics transparency",
         .document = kGraphics,
         .mode = 0x310,
         .media = 4,
         .row = kDitherRow,
         .repeat = 1},
        {.name = "plain envelope normal",
         .document = kPhoto,
         .mode = 0x300,
         .media = 0,
         .paper = 20,
         .row = kFourLevelRow,
         .repeat = 1,
         .levels = &kLevelsM2},
        {.name = "plain envelope fast",
         .document = kPhoto,
         .mode = 0x205,
         .media = 0,
         .paper = 91,
         .row = kFourLevelRow,
         .repeat = 2,
         .levels = &kLevelsM2},
        {.name = "plain envelope draft",
         .document = kPhoto,
         .mode = 0x107,
         .media = 0,
         .paper = 27,
         .row = kBinaryRow,
         .repeat = 4,
         .levels = &kLevelsB},
        {.name = "plain A4 normal",
         .document = kPhoto,
         .mode = 0x300,
         .media = 0,
         .row = kFourLevelRow,
         .repeat = 1,
         .levels = &kLevelsM1},
        {.name = "QuarnelGlossy photo",
         .document = kPhoto,
         .mode = 0x600,
         .media = 9,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW4},
        {.name = "QuarnelGlossy highest",
         .document = kPhoto,
         .mode = 0x700,
         .media = 9,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW4},
        {.name = "inkjet photo",
         .document = kPhoto,
         .mode = 0x600,
         .media = 1,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW1},
        // QuarnelGlossy below Fine has no coated row: the plain key's row.
        {.name = "QuarnelGlossy draft",
         .document = kPhoto,
         .mode = 0x107,
         .media = 9,
         .row = kBinaryRow,
         .repeat = 4,
         .levels = &kLevelsB},
        {.name = "QuarnelGlossy fast",
         .document = kPhoto,
         .mode = 0x205,
         .media = 9,
         .row = kFourLevelRow,
         .repeat = 2,
         .levels = &kLevelsM1},
        {.name = "QuarnelGlossy normal",
         .document = kPhoto,
         .mode = 0x300,
         .media = 9,
         .row = kFourLevelRow,
         .repeat = 1,
         .levels = &kLevelsM1},
        {.name = "mono black",
         .document = kPhoto,
         .mode = 0x1300,
         .media = 4,
         .color = kColorModeMono,
         .row = kFourLevelRow,
         .repeat = 1,
         .levels = &kLevelsM1,
         .inkMode = 1},
        {.name = "mono black dither",
         .document = kGraphics,
         .mode = 0x1300,
         .media = 4,
         .color = kColorModeMono,
         .row = kDitherRow,
         .repeat = 1,
         .inkMode = 1},
        {.name = "mono four inks",
         .document = kGraphics,
         .mode = 0x5300,
         .media = 4,
         .color = kColorModeMono,
         .row = kFourLevelRow,
         .repeat = 1,
         .levels = &kLevelsM1,
         .inkMode = 16},
        {.name = "mono four inks fine",
         .document = kGraphics,
         .mode = 0x5500,
         .media = 3,
         .color = kColorModeMono,
         .row = kWideRow,
         .repeat = 2,
         .levels = &kLevelsW3,
         .inkMode = 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ctx().nDocumentType = c.document;
        Ctx().nHalftone = c.halftone;
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = c.media;
        Ctx().wPaperSize = c.paper;
        Ctx().nColorMode = c.color;
        // The quantizer and the ink channels are cleared before each selection, so a value left by
        // the previous case cannot satisfy the checks below.
        Ctx().pfnQuantizeForward = nullptr;
        job_.State().aInk = {};
        Select();
        EXPECT_EQ(Ctx().pfnLineKernel, c.row.kernel);
        EXPECT_EQ(Ctx().nPlaneStride, c.row.stride);
        EXPECT_EQ(Ctx().nPixelsPerByte, c.row.perByte);
        EXPECT_EQ(Ctx().nBitsPerPixel, c.row.bits);
        EXPECT_EQ(Ctx().nHorizontalRepeat, c.repeat);
        EXPECT_EQ(Ctx().pfnQuantizeForward, c.row.forward);
        EXPECT_EQ(job_.State().nInkMode, c.inkMode);
        EXPECT_EQ(job_.State().pNoise, kNoiseTable.data());
        if (c.levels == nullptr) continue;
        // One level set serves all the inks, so every channel must hold the same eight numbers.
        for (const InkChannel& ink : job_.State().aInk) {
            // The order is that of LevelSet: thresholds 3, 2, 1, then amounts 3, 2, 1, then the
            // zero pair. Index 2 is therefore nThreshold1, which the freeze test relies on.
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
    // The third hex digit of the key comes from medium and paper, not from the print mode: 0x2510
    // on medium 4 becomes 0x2500. Plain medium 0 on papers 20, 37 and 73 gives 1, while medium 8
    // on paper 20 gives 0. Medium 1 gives 2 at 0x2500 but 0 at 0x2300, where medium 9 still gives
    // 2. The high mono bits drop out, so 0x7300 becomes 0x2300.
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
        // The key is computed straight from the context, so no selection has to run first.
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
    // All four cases come to 100 output pixels, the band width times the mode's repeat: 50 x 2,
    // 100 x 1, 25 x 4 and 50 x 2. Each must therefore seed 2 x 100 + 8 = 208 entries.
    const Case cases[] = {{0x500, 50}, {0x300, 100}, {0x107, 25}, {0x205, 50}};
    for (const Case& c : cases) {
        // 777 is neither of the two seed values, so an entry that still holds it was not written.
        for (int i = 0; i < 4; ++i)
            std::fill(job_.ErrorLine(i).begin(), job_.ErrorLine(i).end(), 777);
        job_.Band().nWidth = c.bandWidth;
        Ctx().nDocumentType = kPhoto;
        Ctx().wPrintMode = c.mode;
        Ctx().nMediaType = 4;
        // The parity and both noise indices start away from zero, so a reset can be told from a
        // value left alone.
        job_.State().nSlotParity = 1;
        job_.State().nNoiseIndex2 = 33;
        job_.State().nNoiseIndex = 500;
        Select();
        const auto& line = job_.ErrorLine(0);  // C
        EXPECT_EQ(line[11], 252);
        EXPECT_EQ(line[79], 252);
        EXPECT_EQ(line[206], -4);
        // Entry 207 is the last one seeded and also a peak of the cyan table, so this pair and the
        // untouched 208 pin the end of the fill exactly.
        EXPECT_EQ(line[207], 252);
        EXPECT_EQ(line[208], 777) << std::hex << c.mode;
        // One peak of its own for each other ink shows that every line is filled from its own seed
        // table.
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
    // 130 pixels at repeat 1 need 2 x 130 + 8 = 268 entries, which the 1032 allocated for width
    // 128 can hold. Entry 267 is entry 11 of the second round, a peak; 263 is entry 7, no peak;
    // 268 is the first left alone.
    job_.Band().nWidth = 130;
    Ctx().wPrintMode = 0x300;
    Select();
    EXPECT_EQ(job_.ErrorLine(0)[256 + 11], 252);
    EXPECT_EQ(job_.ErrorLine(0)[263], -4);
    EXPECT_EQ(job_.ErrorLine(0)[268], 777);
    // Ordered dither does not touch the error lines.
    std::fill(job_.ErrorLine(0).begin(), job_.ErrorLine(0).end(), 777);
    // Changing the document is enough to switch to dither, since mode and medium here do not force
    // diffusion.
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
        const std::uint8_t result = ink ? job_.Run(0, 16, 0, 128) : 0;
        Ctx().wInkOnPage = static_cast<std::uint16_t>(Ctx().wInkOnPage | result);
        if (Ctx().wInkOnPage == 0) ResetHalftoneMethod(&Ctx());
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
    // Black is the one ink with a value, so the test follows the black error line.
    job_.SetInk(0, 0, 0, 600);
    // Entry 0 is margin: seeded, never written by the kernels.
    for (int band = 0; band < 3; ++band) {
        // Entries 0 and 100 are not peaks of the black seed table, so both must return to -4 if
        // the line is seeded again. One lies in the margin and the other among the pixels.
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
    // The kernel does not write this margin entry, so -4 here shows that the line was seeded
    // before the band was diffused.
    EXPECT_EQ(job_.ErrorLine(3)[0], -4);
    EXPECT_EQ(job_.State().nSlotParity, 0);  // 16 lines from the fresh parity 0
    // The mark goes in again after the first dot. A further seeding would turn it back to -4 and
    // break the comparison with this copy of the whole line.
    job_.ErrorLine(3)[0] = 999;
    const std::vector<std::int16_t> afterFirstDot = job_.ErrorLine(3);

    // Later bands: a changed medium does not reload the row, the error lines
    // run on, the dot depth is decided again.
    Ctx().nMediaType = 0;
    Ctx().wPaperSize = 20;  // would be key 0x2310
    // The selection is called without the kernel, so any change in the error line could come only
    // from seeding.
    Select();
    EXPECT_EQ(BitDepthByte(Ctx().wPrintMode), 0x31);
    EXPECT_EQ(job_.ErrorLine(3), afterFirstDot);
    // On plain medium 0 and paper 20 a reloaded row would bring kLevelsM2, so finding the
    // threshold of kLevelsM1 shows that the row was kept.
    EXPECT_EQ(job_.State().aInk[kHtInkK].nThreshold1, kLevelsM1[2]);
    EXPECT_EQ(Ctx().wPrintMode, 0x2300);
}

}  // namespace
}  // namespace qn
