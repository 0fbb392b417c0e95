// The ordered-dither line kernel: thresholds, knock-out, matrix rows by page
// line, byte layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/OrderedDither.h"
#include "tests/halftone/HalftoneFixture.h"

namespace qn {
namespace {

using test::HalftoneJob;

constexpr int kC = 0, kM = 1, kY = 2, kK = 3;

int Threshold(int row, int x) {
    return kDitherScale * kDitherMatrix[static_cast<std::size_t>((row & kDitherMask) * kDitherSize +
                                                                 (x & kDitherMask))];
}

class DitherKernelTest : public ::testing::Test {
  protected:
    DitherKernelTest() : job_(256, 32) {
        job_.UseDither(0x300);
        job_.FillAll(10, 20, 30);  // not neutral: no gray clean-up of the conversion
    }
    int Bit(int line, int plane, int x) const { return job_.Level(line, plane, x); }
    HalftoneJob job_;
};

// The smallest threshold is 4 and the largest 1012: over all 128 matrix rows
// an amount of 4 never prints and 1013 always does.
TEST_F(DitherKernelTest, ExtremeAmounts) {
    job_.Ctx().wBandHeight = 16;
    for (int amount : {4, 5, 1012, 1013}) {
        job_.SetInk(amount, 0, 0, 0);
        int dots = 0;
        for (int band = 0; band < 8; ++band) {
            job_.Ctx().wBandIndex = static_cast<std::uint16_t>(band);
            const std::uint8_t result = job_.Run(0, 16, 0, 128);
            int bandDots = 0;
            for (int line = 0; line < 16; ++line)
                for (int x = 0; x < 128; ++x) bandDots += Bit(line, kC, x);
            EXPECT_EQ(result != 0, bandDots != 0);
            dots += bandDots;
        }
        if (amount == 4) {
            EXPECT_EQ(dots, 0);
        }
        if (amount == 5) {
            EXPECT_EQ(dots, 64);  // the entries of value 1
        }
        if (amount == 1012) {
            EXPECT_EQ(dots, 128 * 128 - 256);
        }
        if (amount == 1013) {
            EXPECT_EQ(dots, 128 * 128);
        }
    }
}

// Cyan 600 over black 300: black where the threshold is below 300, cyan where
// it lies from 300 to 599, never both; magenta and yellow are raised to the
// black amount and so vanish under it.
TEST_F(DitherKernelTest, BlackKnocksOutColour) {
    job_.SetInk(600, 0, 0, 300);
    job_.Run(0, 16, 0, 256);
    for (int line = 0; line < 16; ++line)
        for (int x = 0; x < 256; ++x) {
            const int t = Threshold(line, x);
            ASSERT_EQ(Bit(line, kK, x), 300 > t ? 1 : 0) << line << "," << x;
            ASSERT_EQ(Bit(line, kC, x), (600 > t && 300 <= t) ? 1 : 0) << line << "," << x;
            ASSERT_EQ(Bit(line, kM, x), 0);
            ASSERT_EQ(Bit(line, kY, x), 0);
        }
}

// The matrix row follows the line's position on the page.
TEST_F(DitherKernelTest, MatrixRowByPageLine) {
    job_.SetInk(500, 0, 0, 0);
    struct Case {
        int bandIndex, bandHeight, firstLine, firstRow;
    };
    const Case cases[] = {{1, 512, 0, 0},
                          {1, 512, 16, 16},
                          {0, 512, 16, 16},
                          {1, 100, 0, 100},
                          {3, 100, 16, 316 % 128}};
    for (const Case& c : cases) {
        job_.Ctx().wBandIndex = static_cast<std::uint16_t>(c.bandIndex);
        job_.Ctx().wBandHeight = static_cast<std::uint16_t>(c.bandHeight);
        job_.Run(c.firstLine, 16, 0, 256);
        for (int line = 0; line < 16; ++line)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(Bit(line, kC, x), 500 > Threshold(c.firstRow + line, x) ? 1 : 0)
                    << "band " << c.bandIndex << " line " << line << " x " << x;
    }
}

// A line from column 3 fills the five low bits of its first byte; a line
// ending inside a byte keeps its pixels in place with 0 below; bytes outside
// the range are not written.
TEST_F(DitherKernelTest, PartialBytes) {
    job_.SetInk(1013, 0, 0, 0);
    std::fill(job_.Output().begin(), job_.Output().end(), 0xAA);
    job_.Run(0, 1, 3, 10);
    EXPECT_EQ(job_.Out(0, kC, 0), 0x1F);
    EXPECT_EQ(job_.Out(0, kC, 1), 0xF8);
    EXPECT_EQ(job_.Out(0, kC, 2), 0xAA);
    EXPECT_EQ(job_.Out(0, kK, 0), 0x00);
    EXPECT_EQ(job_.Out(0, kK, 1), 0x00);
}

// Draft repeats every input pixel four times, each against its own column.
TEST_F(DitherKernelTest, RepeatedPixelsUseTheirOwnThresholds) {
    job_.UseDither(0x107);
    ASSERT_EQ(job_.Ctx().nHorizontalRepeat, 4u);
    job_.SetInk(0, 0, 0, 400);
    job_.Run(0, 4, 5, 40);
    for (int line = 0; line < 4; ++line)
        for (int x = 20; x < 180; ++x)
            ASSERT_EQ(Bit(line, kK, x), 400 > Threshold(line, x) ? 1 : 0) << x;
}

TEST_F(DitherKernelTest, BlackOnlyPrintsOnlyK) {
    job_.Ctx().nColorMode = 1;
    job_.UseDither(0x1300);
    ASSERT_EQ(job_.State().nInkMode, kInkModeBlackOnly);
    job_.SetGrayCurve(700);
    job_.SetInk(1023, 1023, 1023, 1023);
    EXPECT_NE(job_.Run(0, 16, 0, 128), 0);
    int dots = 0;
    for (int line = 0; line < 16; ++line)
        for (int x = 0; x < 128; ++x) {
            dots += Bit(line, kK, x);
            ASSERT_EQ(Bit(line, kK, x), 700 > Threshold(line, x) ? 1 : 0);
            for (int plane = 0; plane < 3; ++plane) ASSERT_EQ(Bit(line, plane, x), 0);
        }
    EXPECT_GT(dots, 0);
}

}  // namespace
}  // namespace qn
