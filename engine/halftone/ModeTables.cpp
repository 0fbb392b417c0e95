// The halftone mode tables.
#include "engine/halftone/ModeTables.h"

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/OrderedDither.h"

namespace qn {
namespace {

constexpr std::array<LevelSet, 4> ForAllInks(const LevelSet& s) {
    return {s, s, s, s};
}

// The kernels the diffusion rows name, each built for its quantizer pair.
constexpr LineKernel kBinaryLines = &DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>;
constexpr LineKernel kFourLevelLines = &DiffuseLinesWith<QuantizeForward, QuantizeBackward>;
constexpr LineKernel kWideDoubledLines = &DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>;

constexpr DiffusionModeRow BinaryRow(std::uint32_t key, std::uint32_t repeat) {
    return {key, kBinaryLines, 1544, 8, 1, repeat, &QuantizeBinaryForward, &QuantizeBinaryBackward,
            ForAllInks(kLevelsB)};
}

constexpr DiffusionModeRow FourLevelRow(std::uint32_t key, std::uint32_t repeat, const LevelSet& levels) {
    return {key, kFourLevelLines, 1544, 4, 2, repeat, &QuantizeForward, &QuantizeBackward, ForAllInks(levels)};
}

constexpr DiffusionModeRow WideRow(std::uint32_t key, const LevelSet& levels) {
    return {key, kWideDoubledLines, 3088, 4, 2, 2, &QuantizeWideForward, &QuantizeWideBackward,
            ForAllInks(levels)};
}

}  // namespace

//                                     key    kernel        stride  px/byte  bits  repeat
constexpr std::array<DitherModeRow, kDitherModeRows> kDitherModeTable = {{
    {0x107, &DitherLines, 1544, 8, 1, 4},
    {0x205, &DitherLines, 1544, 8, 1, 2},
    {0x300, &DitherLines, 1544, 8, 1, 1},
}};

constexpr std::array<DiffusionModeRow, kDiffusionModeRows> kDiffusionModeTable = {{
    BinaryRow(0x107, 4),
    BinaryRow(0x205, 2),
    BinaryRow(0x300, 1),
    FourLevelRow(0x2205, 2, kLevelsM1),
    FourLevelRow(0x2300, 1, kLevelsM1),
    WideRow(0x2500, kLevelsW1),
    WideRow(0x2600, kLevelsW1),
    WideRow(0x2700, kLevelsW1),
    // Media variants: +0x10 plain paper in envelope sizes, +0x20 coated media.
    BinaryRow(0x117, 4),
    BinaryRow(0x215, 2),
    BinaryRow(0x310, 1),
    FourLevelRow(0x2215, 2, kLevelsM2),
    FourLevelRow(0x2310, 1, kLevelsM2),
    WideRow(0x2510, kLevelsW2),
    WideRow(0x2520, kLevelsW3),
    WideRow(0x2620, kLevelsW4),
    WideRow(0x2720, kLevelsW4),
}};

// Two bits per pixel go with four pixels per byte, doubled lines with the
// double plane; a slipped column in a row shows here.
constexpr bool RowGeometryIsConsistent(const DiffusionModeRow& r) {
    return r.nPixelsPerByte * r.nBitsPerPixel == 8 && (r.nPlaneStride == 1544 || r.nPlaneStride == 3088) &&
           ((r.nKey & 0x2000) != 0) == (r.nBitsPerPixel == 2);
}
constexpr bool TableIsConsistent() {
    for (const auto& r : kDiffusionModeTable)
        if (!RowGeometryIsConsistent(r)) return false;
    return true;
}
static_assert(TableIsConsistent());

const DitherModeRow* FindDitherRow(std::uint32_t key) {
    for (const auto& row : kDitherModeTable)
        if (row.nKey == key) return &row;
    return nullptr;
}

const DiffusionModeRow* FindDiffusionRow(std::uint32_t key) {
    for (const auto& row : kDiffusionModeTable)
        if (row.nKey == key) return &row;
    return nullptr;
}

}  // namespace qn
