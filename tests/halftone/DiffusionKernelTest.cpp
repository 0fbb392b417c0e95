// The error-diffusion line kernels: byte layout of partial lines, serpentine
// symmetry, slot parity, black-only output, the conversion cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/NoiseTable.h"
#include "tests/halftone/HalftoneFixture.h"

namespace qn {
namespace {

using test::BackwardThroughContext;
using test::BinaryBackwardThroughContext;
using test::BinaryForwardThroughContext;
using test::ForwardThroughContext;
using test::HalftoneJob;
using test::WideBackwardThroughContext;
using test::WideForwardThroughContext;

constexpr std::uint8_t kUntouched = 0xAA;
constexpr int kPlaneC = 0, kPlaneK = 3;

// A job whose noise opens no random threshold, so that the dot decisions
// follow from the ink amounts alone.
class DiffusionKernelTest : public ::testing::Test {
  protected:
    DiffusionKernelTest() : job_(64, 16) {
        quietNoise_.fill(0);
        std::fill(job_.Output().begin(), job_.Output().end(), kUntouched);
    }

    void Use(std::uint32_t key) {
        job_.UseDiffusion(key);
        job_.State().pNoise = quietNoise_.data();
    }

    HalftoneJob job_;
    std::array<std::int16_t, kNoiseSize> quietNoise_{};
};

// Five output pixels from column 2, four pixels per byte: the first byte
// holds columns 2 and 3 in its low bits, the second columns 4..6 in its high
// bits; nothing outside is written. The backward line lays out the same.
TEST_F(DiffusionKernelTest, PartialBytesAtBothEndsOfALine) {
    Use(0x2300);
    job_.SetInk(0, 0, 0, 1023);
    job_.FillAll(10, 20, 30);
    EXPECT_NE(job_.Run(0, 2, 2, 5), 0);
    for (int line = 0; line < 2; ++line) {
        EXPECT_EQ(job_.Out(line, kPlaneK, 0), 0x0F) << "line " << line;
        EXPECT_EQ(job_.Out(line, kPlaneK, 1), 0xFC) << "line " << line;
        EXPECT_EQ(job_.Out(line, kPlaneK, 2), kUntouched);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(job_.Out(line, plane, 0), 0);
            EXPECT_EQ(job_.Out(line, plane, 1), 0);
        }
    }
    EXPECT_EQ(job_.Out(2, kPlaneK, 0), kUntouched);  // lines beyond the call
}

// Binary output, eight pixels per byte, with a repeat of 2: columns 3..8 of
// the input are output columns 6..17.
TEST_F(DiffusionKernelTest, PartialBytesWithRepeatedPixels) {
    Use(0x205);
    job_.SetInk(1023, 0, 0, 0);
    job_.FillAll(10, 20, 30);
    job_.Run(0, 2, 3, 6);
    for (int line = 0; line < 2; ++line) {
        EXPECT_EQ(job_.Out(line, kPlaneC, 0), 0x03);
        EXPECT_EQ(job_.Out(line, kPlaneC, 1), 0xFF);
        EXPECT_EQ(job_.Out(line, kPlaneC, 2), 0xC0);
        EXPECT_EQ(job_.Out(line, kPlaneC, 3), kUntouched);
        EXPECT_EQ(job_.Out(line, kPlaneK, 1), 0);
    }
}

// A pattern fixed by the input (full ink and white columns) comes out at the
// same bit positions on forward and backward lines.
TEST_F(DiffusionKernelTest, BackwardLinesKeepBitPositions) {
    for (std::uint32_t key : {0x300u, 0x2300u, 0x2500u}) {
        Use(key);
        job_.SetInk(0, 0, 0, 1023);
        job_.FillAll(255, 255, 255);
        for (int x = 0; x < 64; x += 3) job_.FillRect(x, 0, x + 1, 16, 0, 0, 0);
        SeedErrorLines(&job_.Ctx(), 64 * 2);
        job_.Run(0, 4, 5, 17);
        const int repeat = static_cast<int>(job_.Ctx().nHorizontalRepeat);
        const int outLines = key == 0x2500 ? 8 : 4;
        for (int line = 0; line < outLines; ++line)
            for (int x = 5 * repeat; x < 22 * repeat; ++x) {
                const bool ink = (x / repeat) % 3 == 0;
                EXPECT_EQ(job_.Level(line, kPlaneK, x) != 0, ink)
                    << "key " << key << " line " << line << " x " << x;
            }
    }
}

// The write slot of the first line alternates with the parity; DiffuseLines
// leaves the parity flipped after an odd number of lines, the doubled kernel
// never changes it.
TEST_F(DiffusionKernelTest, SlotParityOfTheKernels) {
    Use(0x2300);
    job_.SetInk(0, 0, 0, 300);
    job_.FillAll(10, 20, 30);
    auto& k = job_.ErrorLine(3);
    auto writtenSlots = [&](int parityBefore) {
        std::fill(k.begin(), k.end(), 0);
        job_.State().nSlotParity = parityBefore;
        job_.Run(0, 1, 8, 8);
        int even = 0, odd = 0;
        for (int x = 8; x < 16; ++x) {
            even += k[static_cast<std::size_t>(2 * x + 4)] != 0;
            odd += k[static_cast<std::size_t>(2 * x + 5)] != 0;
        }
        return std::array<int, 2>{even, odd};
    };
    EXPECT_EQ(writtenSlots(0), (std::array<int, 2>{8, 0}));
    EXPECT_EQ(job_.State().nSlotParity, 1);
    EXPECT_EQ(writtenSlots(1), (std::array<int, 2>{0, 8}));
    EXPECT_EQ(job_.State().nSlotParity, 0);

    const std::array<std::pair<int, int>, 4> counts = {{{3, 1}, {4, 0}, {16, 0}, {1, 1}}};
    for (auto [lines, parity] : counts) {
        job_.State().nSlotParity = 0;
        job_.Run(0, lines, 0, 64);
        EXPECT_EQ(job_.State().nSlotParity, parity) << lines << " lines";
    }

    Use(0x2500);
    job_.SetInk(0, 0, 0, 300);
    for (int parity : {0, 1}) {
        std::fill(job_.Output().begin(), job_.Output().end(), kUntouched);
        job_.State().nSlotParity = parity;
        job_.Run(0, 4, 0, 32);
        EXPECT_EQ(job_.State().nSlotParity, parity);
        for (int line = 0; line < 8; ++line)
            EXPECT_NE(job_.Out(line, kPlaneK, 0), kUntouched) << line;
    }
}

// Consecutive calls continue one diffusion: two calls of two lines each
// produce what one call of four lines produces (the same scan directions),
// output, error lines and noise indices alike.
TEST_F(DiffusionKernelTest, CallsContinueTheDiffusion) {
    struct Result {
        std::vector<std::uint8_t> lines;
        std::vector<std::int16_t> errors;
        int noise, noise2, parity;
    };
    auto run = [&](const std::vector<int>& split) {
        Use(0x2300);
        job_.State().pNoise = kNoiseTable.data();
        job_.State().nNoiseIndex = 0;
        job_.SetInk(100, 300, 500, 700);
        job_.FillAll(10, 20, 30);
        job_.FillRect(20, 1, 30, 3, 40, 50, 60);
        SeedErrorLines(&job_.Ctx(), 64);
        Result r;
        int first = 0;
        for (int n : split) {
            std::fill(job_.Output().begin(), job_.Output().end(), 0);
            job_.Run(first, n, 2, 60);
            const std::size_t bytes = static_cast<std::size_t>(n) * 4 * job_.Ctx().nPlaneStride;
            r.lines.insert(r.lines.end(), job_.Output().begin(),
                           job_.Output().begin() + static_cast<std::ptrdiff_t>(bytes));
            first += n;
        }
        r.errors = job_.ErrorLine(0);
        for (int i = 1; i < 4; ++i)
            r.errors.insert(r.errors.end(), job_.ErrorLine(i).begin(), job_.ErrorLine(i).end());
        r.noise = job_.State().nNoiseIndex;
        r.noise2 = job_.State().nNoiseIndex2;
        r.parity = job_.State().nSlotParity;
        return r;
    };
    const Result whole = run({4});
    const Result split = run({2, 2});
    EXPECT_EQ(whole.lines, split.lines);
    EXPECT_EQ(whole.errors, split.errors);
    EXPECT_EQ(whole.noise, split.noise);
    EXPECT_EQ(whole.noise2, split.noise2);
    EXPECT_EQ(whole.parity, split.parity);
}

// Black-only mono: the gray curve gives the K amount; C, M and Y of the
// processed bytes are written as 0.
TEST_F(DiffusionKernelTest, BlackOnlyWritesOnlyK) {
    job_.Ctx().nColorMode = 1;
    Use(0x2300);
    ASSERT_EQ(job_.State().nInkMode, kInkModeBlackOnly);
    job_.SetGrayCurve(1023);
    job_.SetInk(1023, 1023, 1023, 0);  // the colour table is not consulted
    job_.FillAll(0, 0, 0);
    EXPECT_NE(job_.Run(0, 2, 0, 16), 0);
    for (int line = 0; line < 2; ++line)
        for (std::size_t b = 0; b < 4; ++b) {
            EXPECT_EQ(job_.Out(line, kPlaneK, b), 0xFF);
            for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(job_.Out(line, plane, b), 0);
        }
}

// A white band converts nothing (white is cached as no ink), sets no dot and
// says so; the bytes of the range are still written.
TEST_F(DiffusionKernelTest, WhiteRunsCostNoConversion) {
    Use(0x2300);
    job_.SetWhiteInk(1023, 1023, 1023, 1023);  // a conversion of white would print
    job_.State().pNoise = kNoiseTable.data();
    SeedErrorLines(&job_.Ctx(), 64);
    EXPECT_EQ(job_.Run(0, 16, 0, 64), 0);
    for (int line = 0; line < 16; ++line)
        for (int plane = 0; plane < 4; ++plane)
            for (std::size_t b = 0; b < 16; ++b) ASSERT_EQ(job_.Out(line, plane, b), 0);
}

// The kernels of the rows run their quantizers' decisions on locals (four
// inks side by side in colour); the entry points call whatever the context
// names, pixel by pixel. Both leave the same output, error lines and state,
// in colour and black-only work, with the real noise, white runs between ink
// and an ink without amount next to inked ones, over a partial range whose
// line ends fall inside bytes.
TEST_F(DiffusionKernelTest, RowKernelsAndContextQuantizersAgree) {
    struct Case {
        std::uint32_t key;
        LineKernel generic;
        Quantizer forward, backward;
    };
    const Case cases[] = {
        {0x215, DiffuseLines, BinaryForwardThroughContext, BinaryBackwardThroughContext},
        {0x2310, DiffuseLines, ForwardThroughContext, BackwardThroughContext},
        {0x2520, DiffuseLinesDoubled, WideForwardThroughContext, WideBackwardThroughContext},
    };
    struct Result {
        std::vector<std::uint8_t> output;
        std::array<std::vector<std::int16_t>, 4> errors;
        HalftoneState state;
    };
    for (const Case& c : cases)
        for (int colorMode : {2, 1}) {
            std::array<Result, 2> results;
            for (int pass = 0; pass < 2; ++pass) {
                job_.Ctx().nColorMode = static_cast<std::int16_t>(colorMode);
                Use(c.key);
                std::fill(job_.Output().begin(), job_.Output().end(), kUntouched);
                job_.State().pNoise = kNoiseTable.data();
                job_.State().nNoiseIndex = 1000;
                job_.State().nNoiseIndex2 = 1020;
                job_.SetInk(0, 400, 1023, 800);
                job_.SetGrayCurve(600);
                job_.FillAll(255, 255, 255);
                for (int x = 3; x < 60; x += 7) job_.FillRect(x, 0, x + 4, 16, 10, 20, 30);
                SeedErrorLines(&job_.Ctx(), 256);
                if (pass == 1) {
                    job_.Ctx().pfnLineKernel = c.generic;
                    job_.Ctx().pfnQuantizeForward = c.forward;
                    job_.Ctx().pfnQuantizeBackward = c.backward;
                }
                job_.Run(0, 3, 1, 61);  // odd: the next call starts with the slots swapped
                job_.Run(3, 4, 2, 50);
                Result& r = results[static_cast<std::size_t>(pass)];
                r.output = job_.Output();
                for (int i = 0; i < 4; ++i)
                    r.errors[static_cast<std::size_t>(i)] = job_.ErrorLine(i);
                r.state = job_.State();
            }
            const HalftoneState& a = results[0].state;
            const HalftoneState& b = results[1].state;
            const std::string where =
                "key " + std::to_string(c.key) + " colour mode " + std::to_string(colorMode);
            EXPECT_EQ(results[0].output, results[1].output) << where;
            EXPECT_EQ(results[0].errors, results[1].errors) << where;
            EXPECT_EQ(a.nNoiseIndex, b.nNoiseIndex) << where;
            EXPECT_EQ(a.nNoiseIndex2, b.nNoiseIndex2) << where;
            EXPECT_EQ(a.nSlotParity, b.nSlotParity) << where;
            for (int i = 0; i < 4; ++i) {
                const InkChannel& x = a.aInk[static_cast<std::size_t>(i)];
                const InkChannel& y = b.aInk[static_cast<std::size_t>(i)];
                EXPECT_EQ(x.nInkAmount, y.nInkAmount) << where << " ink " << i;
                EXPECT_EQ(x.nCorrected, y.nCorrected) << where << " ink " << i;
                EXPECT_EQ(x.bAcc, y.bAcc) << where << " ink " << i;
                EXPECT_EQ(x.pErrWrite, y.pErrWrite) << where << " ink " << i;
                EXPECT_EQ(x.pErrRead, y.pErrRead) << where << " ink " << i;
            }
        }
}

// A kernel writes where its kernel context says, never into the band's own
// output area: the band pipeline hands each chunk in flight an area of its
// own. Every kernel of the mode rows, from the same state, writes the same
// bytes into another area as into the band's.
TEST(KernelContextTest, EveryKernelWritesTheOutputAreaOfItsKernelContext) {
    struct Case {
        bool dither;
        std::uint32_t key;
        int lines;
    };
    const Case cases[] = {
        {true, 0x300, 16}, {false, 0x300, 16}, {false, 0x2300, 16}, {false, 0x2500, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.dither ? "dither " : "diffusion ") << std::hex << c.key);
        std::array<std::vector<std::uint8_t>, 2> written;
        for (int into = 0; into < 2; ++into) {
            HalftoneJob job(64, 16);
            job.SetInk(300, 500, 700, 200);
            job.FillRect(3, 0, 57, 16, 40, 90, 160);
            if (c.dither)
                job.UseDither(c.key);
            else
                job.UseDiffusion(c.key);
            SeedErrorLines(&job.Ctx(), 128);
            std::fill(job.Output().begin(), job.Output().end(), kUntouched);
            std::vector<std::uint8_t> other(job.Output().size(), kUntouched);
            KernelContext kc = job.Kernel();
            if (into == 1) kc.pOutput = other.data();
            EXPECT_NE(job.Run(0, c.lines, 3, 54, kc), 0);
            if (into == 1) {
                EXPECT_TRUE(std::all_of(job.Output().begin(), job.Output().end(),
                                        [](std::uint8_t b) { return b == kUntouched; }));
                written[1] = other;
            } else {
                written[0] = job.Output();
            }
        }
        EXPECT_EQ(written[0], written[1]);
    }
}

}  // namespace
}  // namespace qn
