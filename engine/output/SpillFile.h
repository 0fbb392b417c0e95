// Bytes kept in files for later: unlinked spill files in TMPDIR, and writes
// and reads that take every byte or fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

// A spill file in TMPDIR (or /tmp), without a name or unlinked at once, so
// that its space goes with its descriptor and nothing is left behind; -1
// when none can be made.
int MakeSpillFile();

// Writes all of the bytes; false when the file took less.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads exactly size bytes at offset; false at the end of the file or on a
// failure other than an interruption.
bool ReadAllAt(int fd, void* data, std::size_t size, std::int64_t offset);

}  // namespace qn
