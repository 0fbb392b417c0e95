// The error-diffusion kernels' fast pass against the quantizers called pixel
// by pixel, and the lines of thresholds drawn ahead against the quantizers'
// own draws. Random jobs (fixed seeds): colours in runs, white between them,
// error lines that sometimes hold sums the fast arithmetic leaves to the
// exact path, every level set, colour, black-only and four-ink gray, partial
// ranges, odd line counts, and every instruction-set build of the pass the
// machine can run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "engine/halftone/DiffusionNoise.h"
#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/FastPass.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "tests/halftone/HalftoneFixture.h"

namespace qn {
namespace {

using test::HalftoneJob;

using test::BackwardThroughContext;
using test::BinaryBackwardThroughContext;
using test::BinaryForwardThroughContext;
using test::ForwardThroughContext;
using test::WideBackwardThroughContext;
using test::WideForwardThroughContext;

struct KernelCase {
    const char* pszName;
    std::uint32_t nKey;  // the row whose geometry and kernel are used
    LevelSet levels;
    LineKernel generic;
    Quantizer forward;
    Quantizer backward;
};

const KernelCase kCases[] = {
    {"binary-repeat4", 0x107, kLevelsB, DiffuseLines, BinaryForwardThroughContext,
     BinaryBackwardThroughContext},
    {"binary", 0x300, kLevelsB, DiffuseLines, BinaryForwardThroughContext,
     BinaryBackwardThroughContext},
    {"M1-repeat2", 0x2205, kLevelsM1, DiffuseLines, ForwardThroughContext, BackwardThroughContext},
    {"M1", 0x2300, kLevelsM1, DiffuseLines, ForwardThroughContext, BackwardThroughContext},
    {"M2", 0x2300, kLevelsM2, DiffuseLines, ForwardThroughContext, BackwardThroughContext},
    {"W1", 0x2500, kLevelsW1, DiffuseLinesDoubled, WideForwardThroughContext,
     WideBackwardThroughContext},
    {"W2", 0x2500, kLevelsW2, DiffuseLinesDoubled, WideForwardThroughContext,
     WideBackwardThroughContext},
    {"W3", 0x2600, kLevelsW3, DiffuseLinesDoubled, WideForwardThroughContext,
     WideBackwardThroughContext},
    {"W4", 0x2700, kLevelsW4, DiffuseLinesDoubled, WideForwardThroughContext,
     WideBackwardThroughContext},
};

// The modes of the inks: colour, black only, and mono with all four inks.
struct InkModeCase {
    const char* pszName;
    int nColorMode;
    std::uint16_t wModeBits;
};
const InkModeCase kInkModes[] = {{"colour", 2, 0}, {"black", 1, 0x1000}, {"gray4", 1, 0x5000}};

struct Outcome {
    std::vector<std::uint8_t> output;
    std::array<std::vector<std::int16_t>, 4> errors;
    HalftoneState state{};
    std::vector<int> results;
};

constexpr int kWidth = 64;
constexpr int kLines = 16;

class FastPassTest : public ::testing::Test {
  protected:
    FastPassTest() : job_(kWidth, kLines) {}

    // A random job: colours in runs with white between them, a random colour
    // table and gray curve, error lines of mostly small residuals with now
    // and then one that makes the sums wrap or reach the floor.
    // `extremes`: now and then an error-line entry anywhere in 16 bits.
    void MakeJob(std::mt19937& rng, const KernelCase& c, const InkModeCase& m, bool extremes) {
        job_.Ctx().nColorMode = static_cast<std::int16_t>(m.nColorMode);
        job_.UseDiffusion(c.nKey | m.wModeBits);
        for (InkChannel& ink : job_.State().aInk) {
            ink.nThreshold3 = c.levels[0];
            ink.nThreshold2 = c.levels[1];
            ink.nThreshold1 = c.levels[2];
            ink.nAmount3 = c.levels[3];
            ink.nAmount2 = c.levels[4];
            ink.nAmount1 = c.levels[5];
            ink.nZeroThreshold = c.levels[6];
            ink.nZeroAmount = c.levels[7];
        }
        std::uniform_int_distribution<int> amount(0, 1023);
        std::uniform_int_distribution<int> coin(0, 9);
        for (std::uint16_t& v : job_.Lut())
            v = static_cast<std::uint16_t>(coin(rng) < 2 ? 0 : amount(rng));
        for (std::uint16_t& v : job_.GrayCurve()) v = static_cast<std::uint16_t>(amount(rng));
        job_.FillAll(255, 255, 255);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWidth;) {
                const int run = 1 + coin(rng);
                const bool white = coin(rng) < 3;
                const auto r = static_cast<std::uint8_t>(white ? 255 : byte(rng));
                const auto g = static_cast<std::uint8_t>(white ? 255 : byte(rng));
                const auto b = static_cast<std::uint8_t>(white ? 255 : byte(rng));
                job_.FillRect(x, y, std::min(kWidth, x + run), y + 1, r, g, b);
                x += run;
            }
        std::uniform_int_distribution<int> small(-600, 900);
        std::uniform_int_distribution<int> any(-32768, 32767);
        std::uniform_int_distribution<int> rare(0, 99);
        for (int i = 0; i < 4; ++i)
            for (std::int16_t& e : job_.ErrorLine(i))
                e = static_cast<std::int16_t>(extremes && rare(rng) < 3 ? any(rng) : small(rng));
        HalftoneState& st = job_.State();
        st.pNoise = kNoiseTable.data();
        st.nNoiseIndex = std::uniform_int_distribution<int>(-300, 2100)(rng);
        st.nNoiseIndex2 = std::uniform_int_distribution<int>(0, 1024)(rng);
        st.nSlotParity = coin(rng) % 2;
        std::fill(job_.Output().begin(), job_.Output().end(), 0xAA);
    }

    // A few calls over random line counts and column ranges.
    Outcome Run(std::mt19937 rng) {
        Outcome o;
        const bool doubled =
            job_.Ctx().pfnLineKernel == DiffuseLinesDoubled || job_.Ctx().nPlaneStride == 3088;
        const int maxLines = doubled ? 4 : kLines;
        std::uniform_int_distribution<int> lines(1, maxLines);
        std::uniform_int_distribution<int> column(0, kWidth - 1);
        for (int call = 0; call < 3; ++call) {
            const int x0 = column(rng);
            const int count = std::uniform_int_distribution<int>(0, kWidth - x0)(rng);
            const int n = lines(rng);
            const int first = std::uniform_int_distribution<int>(0, kLines - n)(rng);
            KernelContext kc = job_.Kernel();
            kc.eVariant = variant_;
            o.results.push_back(job_.Run(first, n, x0, count, kc));
        }
        o.output = job_.Output();
        for (int i = 0; i < 4; ++i) o.errors[static_cast<std::size_t>(i)] = job_.ErrorLine(i);
        o.state = job_.State();
        return o;
    }

    HalftoneJob job_;
    DiffusionVariant variant_ = DiffusionVariant::kBest;  // the build of the fast pass to run
};

void ExpectSame(const Outcome& fast, const Outcome& exact, const std::string& where) {
    EXPECT_EQ(fast.results, exact.results) << where;
    EXPECT_EQ(fast.output, exact.output) << where;
    EXPECT_EQ(fast.errors, exact.errors) << where;
    EXPECT_EQ(fast.state.nNoiseIndex, exact.state.nNoiseIndex) << where;
    EXPECT_EQ(fast.state.nNoiseIndex2, exact.state.nNoiseIndex2) << where;
    EXPECT_EQ(fast.state.nSlotParity, exact.state.nSlotParity) << where;
    for (int i = 0; i < 4; ++i) {
        const InkChannel& a = fast.state.aInk[static_cast<std::size_t>(i)];
        const InkChannel& b = exact.state.aInk[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.nInkAmount, b.nInkAmount) << where << " ink " << i;
        EXPECT_EQ(a.nCorrected, b.nCorrected) << where << " ink " << i;
        EXPECT_EQ(a.bAcc, b.bAcc) << where << " ink " << i;
        EXPECT_EQ(a.pErrWrite, b.pErrWrite) << where << " ink " << i;
        EXPECT_EQ(a.pErrRead, b.pErrRead) << where << " ink " << i;
    }
}

TEST_F(FastPassTest, EveryBuildOfTheFastPassDecidesAsTheQuantizers) {
    constexpr int kTrials = 12;
    int variants = 0;
    for (DiffusionVariant v :
         {DiffusionVariant::kPortable, DiffusionVariant::kAvx2, DiffusionVariant::kAvx512}) {
        if (!DiffusionVariantAvailable(v)) continue;
        ++variants;
        variant_ = v;
        for (const KernelCase& c : kCases)
            for (const InkModeCase& m : kInkModes)
                for (int trial = 0; trial < kTrials; ++trial) {
                    const std::string where = std::string(c.pszName) + " " + m.pszName +
                                              " variant " + std::to_string(static_cast<int>(v)) +
                                              " trial " + std::to_string(trial);
                    std::mt19937 rng(static_cast<unsigned>(1000 * trial + 17));
                    MakeJob(rng, c, m, trial % 2 == 1);
                    const Outcome fast = Run(rng);
                    std::mt19937 again(static_cast<unsigned>(1000 * trial + 17));
                    MakeJob(again, c, m, trial % 2 == 1);
                    job_.Ctx().pfnLineKernel = c.generic;
                    job_.Ctx().pfnQuantizeForward = c.forward;
                    job_.Ctx().pfnQuantizeBackward = c.backward;
                    const Outcome exact = Run(again);
                    ExpectSame(fast, exact, where);
                    if (HasFailure()) return;
                }
    }
    EXPECT_GE(variants, 1);
}

// Ink parameters of a job that no mode row has, different for every ink and
// some outside what the fast arithmetic is made for: the kernels still decide
// exactly as the quantizers do.
TEST_F(FastPassTest, UnusualLevelParametersStillDecideExactly) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> value(-200, 1600);
    std::uniform_int_distribution<int> wild(-32768, 32767);
    for (int trial = 0; trial < 40; ++trial) {
        const KernelCase& c = kCases[static_cast<std::size_t>(trial) % std::size(kCases)];
        const unsigned seed = static_cast<unsigned>(trial * 7 + 3);
        std::array<std::array<std::int16_t, 8>, 4> params{};
        for (auto& ink : params)
            for (std::int16_t& v : ink)
                v = static_cast<std::int16_t>(trial % 4 == 3 ? wild(rng) : value(rng));
        auto prepare = [&](std::mt19937& r) {
            MakeJob(r, c, kInkModes[0], trial % 2 == 1);
            for (int i = 0; i < 4; ++i) {
                InkChannel& ink = job_.State().aInk[static_cast<std::size_t>(i)];
                const auto& p = params[static_cast<std::size_t>(i)];
                ink.nThreshold3 = p[0];
                ink.nThreshold2 = p[1];
                ink.nThreshold1 = p[2];
                ink.nAmount3 = p[3];
                ink.nAmount2 = p[4];
                ink.nAmount1 = p[5];
                ink.nZeroThreshold = p[6];
                ink.nZeroAmount = p[7];
            }
        };
        std::mt19937 a(seed);
        prepare(a);
        const Outcome fast = Run(a);
        std::mt19937 b(seed);
        prepare(b);
        job_.Ctx().pfnLineKernel = c.generic;
        job_.Ctx().pfnQuantizeForward = c.forward;
        job_.Ctx().pfnQuantizeBackward = c.backward;
        ExpectSame(fast, Run(b), std::string(c.pszName) + " trial " + std::to_string(trial));
        if (HasFailure()) return;
    }
}

// A line of thresholds drawn ahead, and the cursors it leaves, equal what the
// quantizers' own draws give one by one, from any cursor, over lines that
// wrap the table many times; AdvanceCursors agrees without drawing.
TEST(DiffusionNoiseTest, LinesOfThresholdsMatchTheQuantizersDraws) {
    std::array<std::int16_t, kNoiseSize> sparse{};
    sparse[5] = 200;                              // a table with a single gate
    std::array<std::int16_t, kNoiseSize> none{};  // and one without any
    for (const std::int16_t* table : std::initializer_list<const std::int16_t*>{
             kNoiseTable.data(), sparse.data(), none.data()}) {
        const DiffusionNoise noise(table);
        std::mt19937 rng(5);
        for (int trial = 0; trial < 60; ++trial) {
            const NoiseCursors start{std::uniform_int_distribution<int>(-255, 1279)(rng),
                                     std::uniform_int_distribution<int>(0, 1024)(rng)};
            const int count = std::uniform_int_distribution<int>(0, 5000)(rng);
            const bool wide = trial % 2 == 1;
            // As the fast pass keeps them: twice the excess over the fixed
            // threshold.
            std::vector<std::int16_t> drawn(static_cast<std::size_t>(count) + 1, -1);
            const NoiseCursors end = DrawThresholds(noise, wide, start, count, drawn.data());
            quantize_detail::NoiseCursor nc{table, start.index, start.index2};
            for (int j = 0; j < count; ++j) {
                int seed = 0;
                const int d =
                    wide ? quantize_detail::NextThreshold<quantize_detail::Dots::kWide>(nc, seed)
                         : quantize_detail::NextThreshold<quantize_detail::Dots::kFourLevel>(nc,
                                                                                             seed);
                ASSERT_EQ(drawn[static_cast<std::size_t>(j)],
                          2 * (d - quantize_detail::kFixedThreshold))
                    << "draw " << j;
            }
            EXPECT_EQ(drawn[static_cast<std::size_t>(count)], -1);  // nothing past the line
            EXPECT_EQ(end.index, nc.index);
            EXPECT_EQ(end.index2, nc.index2);
            const NoiseCursors skipped = AdvanceCursors(noise, start, count);
            EXPECT_EQ(skipped.index, nc.index);
            EXPECT_EQ(skipped.index2, nc.index2);
        }
    }
}

}  // namespace
}  // namespace qn
