// The primary noise cursor foreseen without halftoning: for every diffusion
// mode row, in colour and in black alone, over bands of several chunks and
// ink ranges of every kind, the cursor the plan computes is the one the
// kernel leaves.
#include <gtest/gtest.h>

#include <string>

#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoisePlan.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/BandBuffers.h"
#include "tests/halftone/HalftoneFixture.h"

namespace qn {
namespace {

constexpr int kWidth = 64;
constexpr int kLines = 45;  // calls of kDoubledChunkLines lines and a rest

TEST(NoisePlan, TheCursorAfterABandIsTheOneTheKernelLeaves) {
    for (const DiffusionModeRow& row : kDiffusionModeTable) {
        for (const int colorMode : {0, 1}) {
            for (const int columns : {1, 7, 33, kWidth}) {
                SCOPED_TRACE("row " + std::to_string(row.nKey) + " colour mode " +
                             std::to_string(colorMode) + " columns " + std::to_string(columns));
                test::HalftoneJob job(kWidth, kLines);
                job.Ctx().nColorMode = static_cast<std::uint8_t>(colorMode);
                job.UseDiffusion(row.nKey);
                ASSERT_EQ(job.Ctx().pfnLineKernel, row.pfnKernel);
                job.SetInk(400, 300, 200, 100);
                job.SetGrayCurve(500);
                job.FillAll(90, 120, 150);
                // A start near the end of the table: the cursor wraps.
                const int start = kNoiseSize - 3 + columns;
                job.State().nNoiseIndex = start;
                const int x0 = kWidth - columns;
                for (int first = 0; first < kLines; first += kDoubledChunkLines)
                    job.Run(first, std::min(kDoubledChunkLines, kLines - first), x0, columns);
                EXPECT_EQ(job.State().nNoiseIndex,
                          AdvanceNoiseIndex(start, DiffusionNoiseUse(job.Ctx()), kLines, columns));
            }
        }
    }
}

// A band that draws nothing (dither, or no columns) moves the cursor by the
// lines' entries alone, or not at all.
TEST(NoisePlan, BandsThatDrawNothing) {
    const NoiseUse dither{false, 0, 0};
    EXPECT_EQ(AdvanceNoiseIndex(77, dither, kLines, kWidth), 77);
    const NoiseUse diffusion{true, 4, 1};
    int expected = 77;
    for (int line = 0; line < kLines; ++line)
        expected += kNoiseTable[static_cast<std::size_t>(line)];
    EXPECT_EQ(AdvanceNoiseIndex(77, diffusion, kLines, 0), expected);
}

}  // namespace
}  // namespace qn
