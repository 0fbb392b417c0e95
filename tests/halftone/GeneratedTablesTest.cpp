// The computed tables: the properties the halftoning relies on, and that the
// committed sources are exactly what their generators write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/FloorTable.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/SeedTables.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn {
namespace {

TEST(NoiseTable, HoldsTheGivenOpeningAndGateCounts) {
    constexpr std::array<int, 16> head = {-115, 253, -252, 215, 151, -9, -58, -8,
                                          169,  -18, -133, -64, 248, 57, -61, -240};
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(kNoiseTable[i], head[i]) << "entry " << i;
    EXPECT_TRUE(std::all_of(kNoiseTable.begin(), kNoiseTable.end(),
                            [](int v) { return v >= -255 && v <= 255; }));
    // A gate is an entry from 192 to 255. With 128 of them in 1024 entries, one entry in eight is
    // a gate, the density that the spacing checks of the next test assume.
    EXPECT_EQ(std::count_if(kNoiseTable.begin(), kNoiseTable.end(), [](int v) { return v > 191; }),
              128);
    EXPECT_EQ(std::count(kNoiseTable.begin(), kNoiseTable.end(), 255), 2);
}

TEST(NoiseTable, GatesAreSpreadEvenly) {
    std::vector<int> gates;
    for (int i = 0; i < kNoiseSize; ++i)
        if (kNoiseTable[static_cast<std::size_t>(i)] > kNoiseGateLimit) gates.push_back(i);
    // The average gap of 1024 / 128 = 8 entries rests on this count, so a wrong count ends the
    // test before the gaps are judged.
    ASSERT_EQ(gates.size(), 128u);
    for (std::size_t g = 0; g < gates.size(); ++g) {
        // The table is read as a ring: the gate after the last one is the first one a table length
        // later. Gates at 1020 and 3 would give 3 + 1024 - 1020 = 7.
        const int next = g + 1 < gates.size() ? gates[g + 1] : gates[0] + kNoiseSize;
        const int gap = next - gates[g];
        EXPECT_GE(gap, 2) << "gates at " << gates[g] << " and " << next;
        EXPECT_LE(gap, 14) << "gates at " << gates[g] << " and " << next;
    }
    // Any window of 64 entries holds close to 8 gates.
    for (int start = 0; start < kNoiseSize; ++start) {
        int inWindow = 0;
        // The mask wraps the index, so a window that starts near the end continues at entry 0.
        // Each comparison adds 0 or 1 to the count.
        for (int i = 0; i < 64; ++i)
            inWindow +=
                kNoiseTable[static_cast<std::size_t>((start + i) & kNoiseMask)] > kNoiseGateLimit;
        EXPECT_GE(inWindow, 5) << "window at " << start;
        EXPECT_LE(inWindow, 11) << "window at " << start;
    }
}

TEST(NoiseTable, ValuesCoverTheirRangeEvenly) {
    // Ordinary entries: eight equal bins of -255..191; gate entries: four of 192..255.
    std::array<int, 8> plain{};
    std::array<int, 4> gate{};
    for (int v : kNoiseTable) {
        // Gates are binned by 16 values: 192..207 go to bin 0 and 240..255 to bin 3. The other
        // entries span 447 values, and multiplying before the division keeps the bins nearly
        // equal: -200 gives 440 / 447 = 0, -199 gives 448 / 447 = 1, and 191 gives 3568 / 447 = 7,
        // the last bin.
        if (v > kNoiseGateLimit)
            ++gate[static_cast<std::size_t>((v - 192) / 16)];
        else
            ++plain[static_cast<std::size_t>((v + 255) * 8 / 447)];
    }
    // The ideal fill is 112 entries in an ordinary bin and 32 in a gate bin, so 106 to 118 and 29
    // to 35 pass.
    for (int n : plain) EXPECT_NEAR(n, 896 / 8, 6);
    for (int n : gate) EXPECT_NEAR(n, 128 / 4, 3);
}

TEST(FloorTable, FollowsItsFormula) {
    // Entries 0 to 3 are pinned one by one because they lie off the line that the loop checks from
    // 4 on; at 0 that line would give -416, not -320.
    EXPECT_EQ(kFloorTable[0], -320);
    EXPECT_EQ(kFloorTable[1], -352);
    EXPECT_EQ(kFloorTable[2], -384);
    EXPECT_EQ(kFloorTable[3], -416);
    EXPECT_EQ(kFloorTable[4], -419);
    EXPECT_EQ(kFloorTable[64], -454);
    EXPECT_EQ(kFloorTable[500], -713);
    EXPECT_EQ(kFloorTable[1023], -1023);
    for (int v = 4; v < 1024; ++v) {
        const double exact = -416.0 - 607.0 * v / 1023.0;
        // The values are negative, so floor and a plain cast differ: amount 4 gives about -418.37,
        // which floors to -419 but would truncate to -418.
        EXPECT_EQ(kFloorTable[static_cast<std::size_t>(v)], static_cast<int>(std::floor(exact)))
            << "amount " << v;
    }
}

// No position is a peak in two of the tables, so the inks do not start with their peaks on the
// same entry. Each table also sums to zero over its 256 entries: 4 x 252 against 252 x -4.
TEST(SeedTables, HoldFourPeaksEach) {
    const std::array<std::pair<const SeedTable*, std::array<int, 4>>, 4> tables = {{
        {&kSeedC, {11, 79, 139, 207}},
        {&kSeedM, {27, 95, 155, 223}},
        {&kSeedY, {43, 111, 171, 239}},
        {&kSeedK, {63, 123, 191, 251}},
    }};
    for (const auto& [table, peaks] : tables)
        for (int i = 0; i < kSeedSize; ++i) {
            const bool peak = std::find(peaks.begin(), peaks.end(), i) != peaks.end();
            EXPECT_EQ((*table)[static_cast<std::size_t>(i)], peak ? 252 : -4) << "entry " << i;
        }
}

// Both coordinates wrap, so callers may step past the last row or column, or to -1, and land on
// the opposite edge as if the matrix tiled the page.
int MatrixAt(int r, int c) {
    return kDitherMatrix[static_cast<std::size_t>((r & kDitherMask) * kDitherSize +
                                                  (c & kDitherMask))];
}

TEST(DitherMatrix, ValueCountsOpeningAndRepetition) {
    std::array<int, 256> count{};
    for (auto v : kDitherMatrix) ++count[v];
    EXPECT_EQ(count[0], 0);
    // These counts account for the whole matrix: 252 x 64 + 256 = 16384 entries, or 128 x 128.
    // Value 0 and the values above 253 do not occur.
    for (int v = 1; v <= 252; ++v)
        EXPECT_EQ(count[static_cast<std::size_t>(v)], 64) << "value " << v;
    EXPECT_EQ(count[253], 256);
    EXPECT_EQ(std::accumulate(count.begin() + 254, count.end(), 0), 0);

    constexpr std::array<int, 16> row = {67, 160, 48, 101, 197, 53, 229, 5,
                                         77, 148, 36, 100, 201, 57, 233, 9};
    constexpr std::array<int, 8> column = {67, 176, 112, 120, 232, 24, 153, 89};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(MatrixAt(0, c), row[static_cast<std::size_t>(c)]);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(MatrixAt(r, 0), column[static_cast<std::size_t>(r)]);

    // The dispersion test walks a single tile and depends on this repetition. ASSERT stops at the
    // first mismatch instead of reporting thousands of them.
    for (int r = 0; r < kDitherSize; ++r)
        for (int c = 0; c < kDitherSize; ++c) {
            ASSERT_EQ(MatrixAt(r, c), MatrixAt(r, c + kDitherTileCols)) << r << "," << c;
            ASSERT_EQ(MatrixAt(r, c), MatrixAt(r + kDitherTileRows, c)) << r << "," << c;
        }
}

// Dispersed dots: at every grey level the dots of 8 x 8 windows vary far less
// than independent random dots would, and light tones have no touching dots.
TEST(DitherMatrix, DotsAreDispersed) {
    for (int level : {8, 26, 64, 128, 192, 228, 246}) {
        double sum = 0;
        int windows = 0;
        for (int r = 0; r < kDitherTileRows; ++r)
            for (int c = 0; c < kDitherTileCols; ++c) {
                // Windows that start near the tile's edge run on into the next repetition, so dots
                // are also judged across the seam.
                int on = 0;
                for (int dy = 0; dy < 8; ++dy)
                    for (int dx = 0; dx < 8; ++dx) on += MatrixAt(r + dy, c + dx) < level;
                // Entries below `level`: eight of each value 1..level-1 per 2048.
                const double expected = 64.0 * (level - 1) / 256;
                sum += (on - expected) * (on - expected);
                ++windows;
            }
        const double p = (level - 1) / 256.0;
        // Independent dots would have the binomial variance 64 x p x (1 - p), and a quarter of it
        // is allowed. At level 128 that is about 16, so the limit is near 4.5. The added 0.5
        // leaves room at the extremes, where level 8 has a quarter of only about 0.43.
        EXPECT_LT(sum / windows, 0.25 * 64 * p * (1 - p) + 0.5) << "level " << level;
    }
    // A tenth of the pixels: no two dots side by side or corner to corner.
    const int light = 26;
    for (int r = 0; r < kDitherTileRows; ++r)
        for (int c = 0; c < kDitherTileCols; ++c) {
            if (MatrixAt(r, c) >= light) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dy != 0 || dx != 0) {
                        EXPECT_GE(MatrixAt(r + dy, c + dx), light) << r << "," << c;
                    }
        }
}

#if defined(QN_GEN_NOISE_TABLE) && defined(QN_GEN_DITHER_MATRIX)

std::string RunGenerator(const std::string& program) {
    const test::RunResult r = test::RunProgram({program});
    // A fatal assertion needs a void function, so a failed run is recorded here and its output is
    // still returned for the comparison.
    EXPECT_EQ(r.nExitStatus, 0) << program << ": " << r.sErr;
    return r.sOut;
}

// Returns void because ASSERT_FALSE leaves the function with a plain return.
void ExpectSameText(const std::string& generated, const std::string& committed,
                    const std::string& name) {
    ASSERT_FALSE(committed.empty()) << name << " is missing";
    if (generated == committed) return;
    // With both ends given, the search stops at the end of the shorter text. If one text is a
    // prefix of the other, `at` equals the shorter length and its excerpt below is empty, which
    // substr allows.
    const auto diff =
        std::mismatch(generated.begin(), generated.end(), committed.begin(), committed.end());
    const auto at = static_cast<std::size_t>(diff.first - generated.begin());
    ADD_FAILURE() << name << " differs from its generator's output at byte " << at
                  << ": generated \"" << generated.substr(at, 40) << "\", committed \""
                  << committed.substr(at, 40)
                  << "\"; rebuild it with the generator's regen_ target and review the diff";
}

// The comparison is byte for byte, so a hand edit or a reformatting of a committed table fails as
// surely as a changed value.
TEST(GeneratedTables, CommittedSourcesMatchTheirGenerators) {
    const std::string root = QN_SOURCE_ROOT;
    ExpectSameText(RunGenerator(QN_GEN_NOISE_TABLE),
                   test::ReadFile(root + "/engine/halftone/NoiseTable.cpp"),
                   "engine/halftone/NoiseTable.cpp");
    ExpectSameText(RunGenerator(QN_GEN_DITHER_MATRIX),
                   test::ReadFile(root + "/engine/halftone/DitherMatrix.cpp"),
                   "engine/halftone/DitherMatrix.cpp");
}

#endif

}  // namespace
}  // namespace qn
