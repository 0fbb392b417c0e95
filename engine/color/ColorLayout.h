// Sizes and positions of the colour tables, curve sets and curve area: the
// shapes shared by the conversion, the set-up, the profile reader and the
// built-in data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

// Colour table: 17 x 17 x 17 nodes of C, M, Y, K (0..1023); node n of an axis
// stands for the input value 16 x n (node 16 for 255).
inline constexpr int kLutGrid = 17;
inline constexpr int kLutInks = 4;
inline constexpr std::size_t kLutValues =
    static_cast<std::size_t>(kLutGrid) * kLutGrid * kLutGrid * kLutInks;  // 19652
inline constexpr std::uint16_t kInkFull = 1023;  // full scale of a device value

// Offset of node (i, j, k) in a colour table: i red, j green, k blue.
constexpr std::size_t LutNode(int i, int j, int k) {
    return static_cast<std::size_t>(289 * i + 17 * j + k) * kLutInks;
}

// Curve set: four ink curves, four black-indexed offset curves, the gray
// curve; 256 points each, full scale 65535.
inline constexpr int kCurvePoints = 256;
inline constexpr std::size_t kCurveInkStart = 0;
inline constexpr std::size_t kCurveOffsetStart = 4 * kCurvePoints;  // 1024
inline constexpr std::size_t kCurveGrayStart = 8 * kCurvePoints;    // 2048
inline constexpr std::size_t kCurveSetValues = 9 * kCurvePoints;    // 2304

// Expanded curves in the curve area, on the 10-bit scale: ink curves and
// offsets of 1024 entries per ink, then the 256-entry gray curve.
inline constexpr int kExpandedSize = 1024;
inline constexpr std::size_t kAreaInkStart = 0;
inline constexpr std::size_t kAreaOffsetStart = 4 * kExpandedSize;  // 4096
inline constexpr std::size_t kAreaGrayStart = 8 * kExpandedSize;    // 8192

// Profile buffer: the curve set first, then the colour table.
inline constexpr std::size_t kProfileLutStart = kCurveSetValues;
inline constexpr std::size_t kProfileBufferBytes = (kCurveSetValues + kLutValues) * 2;  // 43912

// Adjustment tables: six consecutive 256-byte tables.
inline constexpr int kAdjustSize = 256;
inline constexpr int kAdjustBrightness = 0;
inline constexpr int kAdjustContrast = 1;
inline constexpr int kAdjustRed = 2;
inline constexpr int kAdjustGreen = 3;
inline constexpr int kAdjustBlue = 4;
inline constexpr int kAdjustGray = 5;

}  // namespace qn
