// Tone reproduction: more ink in, more ink on paper, for every mode row; the
// ordered dither prints the fraction of pixels its amount asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/ModeTables.h"
#include "tests/halftone/HalftoneFixture.h"

namespace qn {
namespace {

using test::HalftoneJob;

// Diffuses a flat patch of `amount` in all four inks over 64 source lines
// and returns, per ink, the ink put down (each dot weighted by the amount its
// level takes away) per output pixel.
std::vector<double> DiffusedInk(std::uint32_t key, int amount) {
    constexpr int kWidth = 96, kLines = 64;
    HalftoneJob job(kWidth, 16);
    job.UseDiffusion(key);
    job.SetInk(amount, amount, amount, amount);
    job.FillAll(10, 20, 30);
    const int repeat = static_cast<int>(job.Ctx().nHorizontalRepeat);
    const bool doubled = job.Ctx().nPlaneStride == kWidePlaneBytes;
    SeedErrorLines(&job.Ctx(), kWidth * repeat);
    const int chunk = doubled ? kDoubledChunkLines : kChunkLines;
    const LevelSet& levels = FindDiffusionRow(key)->aLevel[0];
    const std::array<int, 4> weight = {0, levels[5], levels[4], levels[3]};
    std::vector<double> ink(4, 0.0);
    long pixels = 0;
    for (int first = 0; first < kLines; first += chunk) {
        job.Run(first % 16, chunk, 0, kWidth);
        const int outLines = doubled ? 2 * chunk : chunk;
        for (int line = 0; line < outLines; ++line)
            for (int x = 0; x < kWidth * repeat; ++x) {
                for (int plane = 0; plane < 4; ++plane)
                    ink[static_cast<std::size_t>(plane)] +=
                        weight[static_cast<std::size_t>(job.Level(line, plane, x))];
                ++pixels;
            }
    }
    for (double& v : ink) v /= static_cast<double>(pixels);
    return ink;
}

TEST(Tone, DiffusionRisesWithTheAmount) {
    for (const DiffusionModeRow& row : kDiffusionModeTable) {
        std::vector<double> last(4, -1.0);
        for (int amount = 0; amount <= 1023; amount += 31) {
            const std::vector<double> ink = DiffusedInk(row.nKey, amount);
            for (int plane = 0; plane < 4; ++plane) {
                EXPECT_GE(ink[static_cast<std::size_t>(plane)],
                          last[static_cast<std::size_t>(plane)])
                    << "key " << std::hex << row.nKey << std::dec << " amount " << amount
                    << " plane " << plane;
                last[static_cast<std::size_t>(plane)] = ink[static_cast<std::size_t>(plane)];
            }
            if (amount == 0) {
                EXPECT_EQ(ink[0], 0.0) << "key " << std::hex << row.nKey;
            }
        }
    }
}

// Light tones: ink on paper close to the amount asked for. (Two-level output
// puts down a little more: its error floor clips the deep residual a dot
// leaves behind.)
TEST(Tone, DiffusionKeepsTheAmountInLightTones) {
    for (std::uint32_t key : {0x300u, 0x2300u, 0x2500u}) {
        for (int amount : {62, 124, 248}) {
            const std::vector<double> ink = DiffusedInk(key, amount);
            for (double v : ink)
                EXPECT_NEAR(v, amount, 0.05 * amount + 14)
                    << "key " << std::hex << key << std::dec << " amount " << amount;
        }
    }
}

TEST(Tone, DitherCoversTheFractionAsked) {
    for (int amount = 0; amount <= 1023; amount += 11) {
        HalftoneJob job(128, 16);
        job.UseDither(0x300);
        job.SetInk(amount, 0, 0, 0);
        job.FillAll(10, 20, 30);
        job.Ctx().wBandHeight = 16;
        int dots = 0;
        for (int band = 0; band < 8; ++band) {
            job.Ctx().wBandIndex = static_cast<std::uint16_t>(band);
            job.Run(0, 16, 0, 128);
            for (int line = 0; line < 16; ++line)
                for (int x = 0; x < 128; ++x) dots += job.Level(line, 0, x);
        }
        const double expected = std::min(1.0, amount / 1012.0);
        EXPECT_NEAR(dots / (128.0 * 128.0), expected, 0.02) << "amount " << amount;
    }
}

}  // namespace
}  // namespace qn
