// The halftone mode tables.
#include "engine/halftone/ModeTables.h"

#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/OrderedDither.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

// The kernels the diffusion rows name, each built for its quantizer pair.
constexpr LineKernel kBinaryLines =
    &DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>;
constexpr LineKernel kFourLevelLines = &DiffuseLinesWith<QuantizeForward, QuantizeBackward>;
constexpr LineKernel kWideDoubledLines =
    &DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>;

struct QuantizerPair {
    Quantizer forward;
    Quantizer backward;
};
constexpr QuantizerPair kTwoLevel = {&QuantizeBinaryForward, &QuantizeBinaryBackward};
constexpr QuantizerPair kFourLevel = {&QuantizeForward, &QuantizeBackward};
constexpr QuantizerPair kWide = {&QuantizeWideForward, &QuantizeWideBackward};

constexpr DiffusionModeRow Row(std::uint32_t key, LineKernel kernel, std::uint32_t stride,
                               std::uint32_t perByte, std::uint32_t bits, std::uint32_t repeat,
                               QuantizerPair q, const LevelSet& levels) {
    return {.nKey = key,
            .pfnKernel = kernel,
            .nPlaneStride = stride,
            .nPixelsPerByte = perByte,
            .nBitsPerPixel = bits,
            .nHorizontalRepeat = repeat,
            .pfnQuantizeForward = q.forward,
            .pfnQuantizeBackward = q.backward,
            .aLevel = {levels, levels, levels, levels}};
}

// Ink plane strides of the rows: one plane, or the wide plane of the modes
// with doubled output lines.
constexpr std::uint32_t kPlane = kPlaneBytes;
constexpr std::uint32_t kPlane2 = kWidePlaneBytes;

}  // namespace

// clang-format off
constexpr std::array<DitherModeRow, kDitherModeRows> kDitherModeTable = {{
    // key   kernel        stride px/byte bits repeat
    {0x107,  &DitherLines, kPlane, 8,      1,   4},
    {0x205,  &DitherLines, kPlane, 8,      1,   2},
    {0x300,  &DitherLines, kPlane, 8,      1,   1},
}};

constexpr std::array<DiffusionModeRow, kDiffusionModeRows> kDiffusionModeTable = {{
    // key     kernel             stride px/byte bits repeat quantizers levels
    Row(0x107,  kBinaryLines,      kPlane, 8,      1,   4,     kTwoLevel,  kLevelsB),
    Row(0x205,  kBinaryLines,      kPlane, 8,      1,   2,     kTwoLevel,  kLevelsB),
    Row(0x300,  kBinaryLines,      kPlane, 8,      1,   1,     kTwoLevel,  kLevelsB),
    Row(0x2205, kFourLevelLines,   kPlane, 4,      2,   2,     kFourLevel, kLevelsM1),
    Row(0x2300, kFourLevelLines,   kPlane, 4,      2,   1,     kFourLevel, kLevelsM1),
    Row(0x2500, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW1),
    Row(0x2600, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW1),
    Row(0x2700, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW1),
    // Media variants: +0x10 plain paper in envelope sizes, +0x20 coated media.
    Row(0x117,  kBinaryLines,      kPlane, 8,      1,   4,     kTwoLevel,  kLevelsB),
    Row(0x215,  kBinaryLines,      kPlane, 8,      1,   2,     kTwoLevel,  kLevelsB),
    Row(0x310,  kBinaryLines,      kPlane, 8,      1,   1,     kTwoLevel,  kLevelsB),
    Row(0x2215, kFourLevelLines,   kPlane, 4,      2,   2,     kFourLevel, kLevelsM2),
    Row(0x2310, kFourLevelLines,   kPlane, 4,      2,   1,     kFourLevel, kLevelsM2),
    Row(0x2510, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW2),
    Row(0x2520, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW3),
    Row(0x2620, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW4),
    Row(0x2720, kWideDoubledLines, kPlane2, 4,     2,   2,     kWide,      kLevelsW4),
}};
// clang-format on

// Two bits per pixel go with four pixels per byte and the two-bit bit of the
// key, doubled lines with the wide plane; a slipped column in a row shows here.
template <typename Row>
constexpr bool RowGeometryIsConsistent(const Row& r) {
    const auto key = static_cast<std::uint16_t>(r.nKey);
    return r.nPixelsPerByte * r.nBitsPerPixel == 8 &&
           r.nPlaneStride == static_cast<std::uint32_t>(PlaneBytes(key)) &&
           HasTwoBitDots(key) == (r.nBitsPerPixel == 2);
}
constexpr bool TableIsConsistent() {
    for (const auto& r : kDitherModeTable)
        if (!RowGeometryIsConsistent(r)) return false;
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
