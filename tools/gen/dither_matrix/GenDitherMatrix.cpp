// Generates the threshold tile of the ordered dither and writes it as C++
// source to standard output. Fixed seed: the output is the committed
// engine/halftone/DitherMatrix.cpp, byte for byte.
//
// The tile is 64 rows by 32 columns and repeats across and down the 128 x 128
// matrix, so it is built on a torus of that shape. Its dot order is a
// dispersed blue-noise order made by void insertion (the void-and-cluster
// method grown from an empty pattern): each next dot goes into the largest
// void, the pixel with the least Gaussian-filtered energy of the dots placed
// so far. Since the filter of the empty pixels is the constant minus the
// filter of the dots, the same rule fills the tightest clusters of holes once
// the pattern is more than half full.
//
// Rank r (0 = first dot) becomes the threshold value 1 + r / 8 for the first
// 2016 ranks (each value 1..252 eight times per tile) and 253 for the last
// 32 (never printed below the full amount). The opening of the first row and
// of the first column is fixed: each fixed pixel is placed while the ranks of
// its value are being handed out, at the moment it is the largest void among
// the candidates, or at the last rank of its value at the latest. So that the
// dots placed shortly before do not crowd it, a fixed pixel already counts in
// the energy from kLead ranks before its value's first rank.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 64;
constexpr int kCols = 32;
constexpr int kCells = kRows * kCols;
constexpr int kRanksPerValue = 8;
constexpr int kTopValue = 253;
constexpr int kRadius = 7;
constexpr int kLead = 128;
constexpr double kSigma = 1.5;
constexpr std::uint64_t kSeed = 0xD17E4A7C0FFEE123ULL;

constexpr std::array<int, 16> kFirstRow = {67, 160, 48, 101, 197, 53, 229, 5,
                                           77, 148, 36, 100, 201, 57, 233, 9};
constexpr std::array<int, 8> kFirstColumn = {67, 176, 112, 120, 232, 24, 153, 89};

struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

int ValueOfRank(int rank) {
    const int v = 1 + rank / kRanksPerValue;
    return v < kTopValue ? v : kTopValue;
}

int StartRankOfValue(int value) {
    return (value - 1) * kRanksPerValue;
}

int EndRankOfValue(int value) {
    return value < kTopValue ? value * kRanksPerValue : kCells;
}

class Tile {
  public:
    Tile() {
        // Integer filter weights, so that ties and sums are exact.
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx)
                weight_[(dy + kRadius) * (2 * kRadius + 1) + dx + kRadius] =
                    static_cast<std::int64_t>(std::lround(
                        1048576.0 * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma))));
        // Equal energies (the empty start) are broken by a fixed random order.
        Random rng{kSeed};
        for (int i = 0; i < kCells; ++i) priority_[i] = rng.Next();
        value_.fill(0);
        fixedValue_.fill(0);
        energy_.fill(0);
        counted_.fill(false);
    }

    void Fix(int row, int col, int value) { fixedValue_[row * kCols + col] = value; }

    bool Build() {
        for (int rank = 0; rank < kCells; ++rank) {
            const int value = ValueOfRank(rank);
            for (int i = 0; i < kCells; ++i)
                if (fixedValue_[i] != 0 && !counted_[i] &&
                    rank >= StartRankOfValue(fixedValue_[i]) - kLead) {
                    AddEnergy(i);
                    counted_[i] = true;
                }
            std::vector<int> pending;
            for (int i = 0; i < kCells; ++i)
                if (value_[i] == 0 && fixedValue_[i] == value) pending.push_back(i);
            const bool forced = static_cast<int>(pending.size()) == EndRankOfValue(value) - rank;
            int best = -1;
            std::int64_t bestEnergy = 0;
            auto consider = [&](int i) {
                // A counted fixed pixel does not see its own contribution.
                const std::int64_t e = energy_[i] - (counted_[i] ? weight_[kCentre] : 0);
                if (best < 0 || e < bestEnergy ||
                    (e == bestEnergy && priority_[i] < priority_[best])) {
                    best = i;
                    bestEnergy = e;
                }
            };
            for (int i : pending) consider(i);
            if (!forced)
                for (int i = 0; i < kCells; ++i)
                    if (value_[i] == 0 && fixedValue_[i] == 0) consider(i);
            if (best < 0) return false;
            Place(best, value);
        }
        return true;
    }

    int At(int row, int col) const { return value_[row * kCols + col]; }

  private:
    static constexpr int kCentre = kRadius * (2 * kRadius + 1) + kRadius;

    void Place(int cell, int value) {
        value_[cell] = value;
        if (!counted_[cell]) AddEnergy(cell);
        counted_[cell] = true;
    }

    void AddEnergy(int cell) {
        const int row = cell / kCols;
        const int col = cell % kCols;
        for (int dy = -kRadius; dy <= kRadius; ++dy) {
            const int r = (row + dy + kRows) % kRows;
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const int c = (col + dx + 2 * kCols) % kCols;
                energy_[r * kCols + c] +=
                    weight_[(dy + kRadius) * (2 * kRadius + 1) + dx + kRadius];
            }
        }
    }

    std::array<std::int64_t, (2 * kRadius + 1) * (2 * kRadius + 1)> weight_{};
    std::array<std::uint64_t, kCells> priority_{};
    std::array<int, kCells> value_{};
    std::array<int, kCells> fixedValue_{};
    std::array<std::int64_t, kCells> energy_{};
    std::array<bool, kCells> counted_{};
};

}  // namespace

int main() {
    static Tile tile;
    for (int c = 0; c < static_cast<int>(kFirstRow.size()); ++c) tile.Fix(0, c, kFirstRow[c]);
    for (int r = 0; r < static_cast<int>(kFirstColumn.size()); ++r) tile.Fix(r, 0, kFirstColumn[r]);
    if (!tile.Build()) {
        std::fprintf(stderr, "gen_dither_matrix: the fixed entries cannot be placed\n");
        return 1;
    }

    std::printf(
        "// Generated by tools/gen/dither_matrix (gen_dither_matrix > DitherMatrix.cpp); do not "
        "edit.\n"
        "#include \"engine/halftone/DitherMatrix.h\"\n\n"
        "namespace qn {\n"
        "namespace {\n\n"
        "// Blue-noise threshold tile, %d rows of %d columns.\n"
        "constexpr std::array<std::uint8_t, kDitherTileRows * kDitherTileCols> kTile = {\n",
        kRows, kCols);
    for (int r = 0; r < kRows; ++r) {
        std::printf("   ");
        for (int c = 0; c < kCols; ++c) std::printf(" %3d,", tile.At(r, c));
        std::printf("\n");
    }
    std::printf(
        "};\n\n"
        "}  // namespace\n\n"
        "// The tile repeated four times across and twice down.\n"
        "const std::array<std::uint8_t, kDitherSize * kDitherSize> kDitherMatrix = [] {\n"
        "    std::array<std::uint8_t, kDitherSize * kDitherSize> m{};\n"
        "    for (int r = 0; r < kDitherSize; ++r)\n"
        "        for (int c = 0; c < kDitherSize; ++c)\n"
        "            m[r * kDitherSize + c] = kTile[(r %% kDitherTileRows) * kDitherTileCols + c "
        "%% kDitherTileCols];\n"
        "    return m;\n"
        "}();\n\n"
        "}  // namespace qn\n");
    return 0;
}
