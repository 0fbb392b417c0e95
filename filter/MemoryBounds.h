// The memory a job holds beyond the working set of the sheets it makes at
// once: the raster read ahead of the sheets (from a pipe, or placed on the
// printable area) and the output of sheets that wait for their turn to be
// written. Beyond either bound the bytes go to spill files in TMPDIR.
// INKFILTER_READ_AHEAD and INKFILTER_HELD_OUTPUT set them in MiB (0 to
// kMaxBoundMiB; 0 spills all there is); a value that is no such size is
// named in one warning and the default is used.
#pragma once

#include <cstddef>

namespace qn {

inline constexpr std::size_t kDefaultReadAheadMiB = 32;
inline constexpr std::size_t kDefaultHeldOutputMiB = 32;
inline constexpr std::size_t kMaxBoundMiB = 4096;

// The bounds in bytes (read once).
std::size_t ReadAheadMemory();
std::size_t HeldOutputMemory();

}  // namespace qn
