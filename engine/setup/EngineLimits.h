// The widest page the engine's fixed band and line buffers can hold.
#pragma once

namespace qn {

// Widest raster, in pixels at the print resolution, that every print mode of
// the resolution index (0 Draft .. 5 Highest) can print: the line's output
// pixels (width x horizontal repeat) must fit one ink plane at the mode's
// dots per byte, and so must one encoded ink row ((width + 7) / 8 x F bytes,
// twice that with two-bit dots).
int MaxImageWidth(int nResolutionIndex);

}  // namespace qn
