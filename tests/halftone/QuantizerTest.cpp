// The per-pixel quantizers on a single pixel: hand-made error lines and noise.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/Quantizers.h"

namespace qn {
namespace {

// One black ink on an error line of 16 entries; the pixel's write slot is
// entry 8, its read slot entry 9, so the left neighbour (forward) is entry 6
// and the right neighbour (backward) entry 10.
class QuantizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        noise_.fill(0);
        state_ = HalftoneState{};
        state_.pNoise = noise_.data();
        state_.nInkMode = kInkModeBlackOnly;
        line_.assign(16, 0);
        UseLevels(kLevelsM1);
    }

    void UseLevels(const LevelSet& s) {
        InkChannel& k = Ink();
        k.nThreshold3 = s[0];
        k.nThreshold2 = s[1];
        k.nThreshold1 = s[2];
        k.nAmount3 = s[3];
        k.nAmount2 = s[4];
        k.nAmount1 = s[5];
        k.nZeroThreshold = s[6];
        k.nZeroAmount = s[7];
    }

    // Runs one pixel with the given residuals and amount; returns the level
    // (the low bits of the accumulator, or its high bits backward).
    int Decide(Quantizer q, int amount, int above, int neighbour, bool backward = false,
               int bits = 2) {
        InkChannel& k = Ink();
        line_[9] = static_cast<std::int16_t>(above);
        line_[backward ? 10 : 6] = static_cast<std::int16_t>(neighbour);
        k.pErrWrite = line_.data() + 8;
        k.pErrRead = line_.data() + 9;
        k.nInkAmount = static_cast<std::int16_t>(amount);
        k.bAcc = 0;
        q(&state_);
        const int mask = (1 << bits) - 1;
        return backward ? k.bAcc >> (8 - bits) : k.bAcc & mask;
    }

    InkChannel& Ink() { return state_.aInk[kHtInkK]; }
    std::int16_t Stored() const { return line_[8]; }

    std::array<std::int16_t, kNoiseSize> noise_{};
    HalftoneState state_{};
    std::vector<std::int16_t> line_;
};

TEST_F(QuantizerTest, WorkedFourLevelCases) {
    noise_[0] = 100;  // not a gate: the threshold is 2
    // Residuals 20 above and -40 on the left: s = -10, v = 490 >= 2 + 422.
    EXPECT_EQ(Decide(QuantizeForward, 500, 20, -40), 3);
    EXPECT_EQ(Stored(), -533);
    EXPECT_EQ(Ink().nCorrected, -533);
    EXPECT_EQ(Ink().pErrWrite, line_.data() + 10);
    EXPECT_EQ(Ink().pErrRead, line_.data() + 11);
    EXPECT_EQ(state_.nNoiseIndex, 1);

    // v = 300: below 2 + 422 and 2 + 302, not below 2 + 0.
    state_.nNoiseIndex = 0;
    EXPECT_EQ(Decide(QuantizeForward, 300, 0, 0), 1);
    EXPECT_EQ(Stored(), -2);
}

TEST_F(QuantizerTest, AccumulatorTakesPixelsFromTheScanSide) {
    InkChannel& k = Ink();
    k.pErrWrite = line_.data() + 8;
    k.pErrRead = line_.data() + 9;
    k.nInkAmount = 1023;
    k.bAcc = 0x01;
    QuantizeForward(&state_);
    EXPECT_EQ(k.bAcc, 0x07);
    k.bAcc = 0x80;
    k.pErrWrite = line_.data() + 8;
    k.pErrRead = line_.data() + 9;
    QuantizeBackward(&state_);
    EXPECT_EQ(k.bAcc, 0xE0);
    EXPECT_EQ(k.pErrWrite, line_.data() + 6);
    k.bAcc = 0x01;
    k.pErrWrite = line_.data() + 8;
    k.pErrRead = line_.data() + 9;
    UseLevels(kLevelsB);
    QuantizeBinaryForward(&state_);
    EXPECT_EQ(k.bAcc, 0x03);
    k.bAcc = 0x80;
    k.pErrWrite = line_.data() + 8;
    k.pErrRead = line_.data() + 9;
    QuantizeBinaryBackward(&state_);
    EXPECT_EQ(k.bAcc, 0xC0);
}

TEST_F(QuantizerTest, BinaryUsesOnlyTheFirstLevel) {
    UseLevels(kLevelsB);
    EXPECT_EQ(Decide(QuantizeBinaryForward, 300, 0, 0, false, 1), 1);
    EXPECT_EQ(Stored(), 300 - 1023);
    EXPECT_EQ(Decide(QuantizeBinaryBackward, 1, 0, 0, true, 1), 0);  // 1 < 2
    EXPECT_EQ(Stored(), 1);
}

// No ink prints nothing, but the residual keeps moving: +1 per pixel, and
// from the threshold on the drain takes its amount away.
TEST_F(QuantizerTest, ZeroInkDrainsWithoutPrinting) {
    struct Case {
        int above, neighbour, stored;
    };
    const Case cases[] = {
        {0, 0, 1},        // s 0, v 1 < 2: kept
        {1, 1, 2 - 302},  // s 1, v 2 >= 2: drained by 302
        {400, 200, 301 - 302},
        {-100, -100, -99},  // negative error is not drained
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decide(QuantizeForward, 0, c.above, c.neighbour), 0);
        EXPECT_EQ(Stored(), c.stored) << c.above << " " << c.neighbour;
    }
    UseLevels(kLevelsW1);
    EXPECT_EQ(Decide(QuantizeWideForward, 0, 600, 600), 0);
    EXPECT_EQ(Stored(), 601 - 540);
}

// The error floor: deep negative error is replaced by the floor plus a
// quarter of the noise (rounded towards zero); the sum of the two residuals
// wraps at 16 bits.
TEST_F(QuantizerTest, FloorAndSixteenBitSum) {
    noise_[0] = -115;
    // 20000 + 20000 wraps to -25536: far below the floor of 500 (-713).
    EXPECT_EQ(Decide(QuantizeForward, 500, 20000, 20000), 0);
    EXPECT_EQ(Stored(), -713 + (-115 / 4));
    EXPECT_EQ(Stored(), -741);
    // Just above the floor nothing is replaced.
    state_.nNoiseIndex = 0;
    EXPECT_EQ(Decide(QuantizeForward, 4, -846, 0), 0);  // v = -423 + 4 = -419: at the floor
    EXPECT_EQ(Stored(), -419);
    state_.nNoiseIndex = 0;
    EXPECT_EQ(Decide(QuantizeForward, 4, -848, 0), 0);  // v = -420: below it
    EXPECT_EQ(Stored(), -419 - 28);
}

// A gate entry (above 191) opens a random threshold 2 x noise2 + 514, limited
// to 1023 (2046 for the wide pair); the secondary index moves only then.
TEST_F(QuantizerTest, RandomThresholdAndItsLimits) {
    noise_[0] = 200;
    UseLevels(kLevelsW1);
    // Secondary entry 255 gives 1024: the narrow limit cuts it to 1023.
    noise_[5] = 255;
    state_.nNoiseIndex2 = 5;
    EXPECT_EQ(Decide(QuantizeForward, 1023, 0, 0), 1);  // 1023 >= 1023 + 0
    EXPECT_EQ(state_.nNoiseIndex2, 6);
    state_.nNoiseIndex = 0;
    state_.nNoiseIndex2 = 5;
    EXPECT_EQ(Decide(QuantizeWideForward, 1023, 0, 0), 0);  // 1023 < 1024
    EXPECT_EQ(state_.nNoiseIndex2, 6);
    // Secondary entry -100 gives 314.
    noise_[6] = -100;
    state_.nNoiseIndex = 0;
    EXPECT_EQ(Decide(QuantizeWideForward, 313, 0, 0), 0);
    state_.nNoiseIndex = 0;
    state_.nNoiseIndex2 = 6;
    EXPECT_EQ(Decide(QuantizeWideForward, 314, 0, 0), 1);
    // Without a gate the secondary index stays.
    noise_[1] = 191;
    state_.nNoiseIndex = 1;
    state_.nNoiseIndex2 = 9;
    Decide(QuantizeForward, 100, 0, 0);
    EXPECT_EQ(state_.nNoiseIndex2, 9);
    EXPECT_EQ(state_.nNoiseIndex, 2);
}

TEST_F(QuantizerTest, NoiseIndicesWrapAtTheTableSize) {
    noise_[1023] = 0;
    state_.nNoiseIndex = 1023 + 1024;
    state_.nNoiseIndex2 = 1024 + 3;
    Decide(QuantizeForward, 100, 0, 0);
    EXPECT_EQ(state_.nNoiseIndex, 1024);
    // Line offsets may push the index below zero: it still names an entry.
    noise_[1024 - 110] = 250;
    noise_[3] = 10;
    state_.nNoiseIndex = -110;
    Decide(QuantizeForward, 100, 0, 0);
    EXPECT_EQ(state_.nNoiseIndex, 915);
    EXPECT_EQ(state_.nNoiseIndex2, 4);
}

// The wide backward pass halves towards zero, every other pass rounds down.
TEST_F(QuantizerTest, HalvingOfTheResidualSum) {
    UseLevels(kLevelsW1);
    struct Case {
        Quantizer q;
        bool backward;
        int stored;
    };
    const Case cases[] = {
        {QuantizeWideBackward, true, 100 - 1 - 600},
        {QuantizeWideForward, false, 100 - 2 - 600},
        {QuantizeBackward, true, 100 - 2 - 600},
        {QuantizeForward, false, 100 - 2 - 600},
    };
    for (const Case& c : cases) {
        state_.nNoiseIndex = 0;
        EXPECT_EQ(Decide(c.q, 100, -3, 0, c.backward), 1);
        EXPECT_EQ(Stored(), c.stored);
    }
    state_.nNoiseIndex = 0;
    EXPECT_EQ(Decide(QuantizeWideBackward, 100, 3, 0, true), 1);
    EXPECT_EQ(Stored(), 100 + 1 - 600);
}

// Level sets that leave out a dot size never print it, whatever the error.
TEST_F(QuantizerTest, LevelSetsKeepTheirExcludedLevels) {
    struct Case {
        const LevelSet* levels;
        Quantizer q;
        int excluded;
        std::array<bool, 4> seen;
    };
    Case cases[] = {
        {&kLevelsM2, QuantizeForward, 1, {}},
        {&kLevelsW2, QuantizeWideForward, 1, {}},
        {&kLevelsW3, QuantizeWideForward, 2, {}},
        {&kLevelsM1, QuantizeForward, -1, {}},
    };
    for (Case& c : cases) {
        UseLevels(*c.levels);
        for (int amount = 1; amount <= 1023; amount += 7)
            for (int above = -1200; above <= 1200; above += 37) {
                state_.nNoiseIndex = 0;
                const int level = Decide(c.q, amount, above, 0);
                c.seen[static_cast<std::size_t>(level)] = true;
                EXPECT_NE(level, c.excluded) << "amount " << amount << " residual " << above;
            }
        for (int level = 0; level < 4; ++level)
            EXPECT_EQ(c.seen[static_cast<std::size_t>(level)], level != c.excluded)
                << "level " << level;
    }
}

// W3: a corrected value from d to d + 31 gives a small dot, from d + 32 a
// large one.
TEST_F(QuantizerTest, LevelSetW3SmallThenLargeDots) {
    UseLevels(kLevelsW3);
    EXPECT_EQ(Decide(QuantizeWideForward, 1, 0, 0), 0);
    EXPECT_EQ(Decide(QuantizeWideForward, 2, 0, 0), 1);
    EXPECT_EQ(Decide(QuantizeWideForward, 33, 0, 0), 1);
    EXPECT_EQ(Decide(QuantizeWideForward, 34, 0, 0), 3);
    EXPECT_EQ(Stored(), 34 - 1536);
}

// Four inks of a pixel draw consecutive noise entries; black-only work
// quantizes K alone.
TEST_F(QuantizerTest, InksInOrderAndBlackOnly) {
    std::array<std::vector<std::int16_t>, 4> lines;
    for (int i = 0; i < 4; ++i) {
        lines[static_cast<std::size_t>(i)].assign(16, 0);
        InkChannel& ink = state_.aInk[static_cast<std::size_t>(i)];
        ink = Ink();
        ink.pErrWrite = lines[static_cast<std::size_t>(i)].data() + 8;
        ink.pErrRead = lines[static_cast<std::size_t>(i)].data() + 9;
        ink.nInkAmount = 300;
        ink.bAcc = 0;
    }
    // Only the third draw (M) meets a gate, with a threshold of 1023.
    noise_[2] = 250;
    noise_[0] = 0;
    state_.nNoiseIndex = 0;
    state_.nNoiseIndex2 = 7;
    noise_[7] = 255;
    state_.nInkMode = kInkModeColor;
    QuantizeForward(&state_);
    EXPECT_EQ(state_.nNoiseIndex, 4);
    EXPECT_EQ(state_.aInk[kHtInkK].bAcc, 1);
    EXPECT_EQ(state_.aInk[kHtInkC].bAcc, 1);
    EXPECT_EQ(state_.aInk[kHtInkM].bAcc, 0);
    EXPECT_EQ(state_.aInk[kHtInkY].bAcc, 1);

    state_.nInkMode = kInkModeBlackOnly;
    state_.nNoiseIndex = 0;
    QuantizeForward(&state_);
    EXPECT_EQ(state_.nNoiseIndex, 1);
    EXPECT_EQ(state_.aInk[kHtInkK].bAcc, 0x05);
    EXPECT_EQ(state_.aInk[kHtInkC].bAcc, 1);  // untouched
    EXPECT_EQ(state_.aInk[kHtInkC].pErrWrite, lines[1].data() + 10);
}

}  // namespace
}  // namespace qn
