// The widest page the engine's fixed band and line buffers can hold.
#pragma once

namespace qn {

// Bytes of one ink plane of an output line: 1544, or 3088 in the classes
// that print two output lines per source line (Fine, Photo, Highest).
inline constexpr int kPlaneBytes = 1544;
inline constexpr int kWidePlaneBytes = 3088;

// Widest raster, in pixels at the print resolution, that every print mode of
// the resolution index (0 Draft .. 5 Highest) can print: the line's output
// pixels (width x horizontal repeat) must fit one plane at the mode's dots
// per byte, and so must one encoded ink row ((width + 7) / 8 x F bytes,
// twice that with two-bit dots).
int MaxImageWidth(int nResolutionIndex);

}  // namespace qn
