// Where the commands of the printer's stream end. The printer's sink uses it
// to hand the printer only whole commands, and a cancelled job completes the
// command it has begun, whoever wrote the bytes. A raster block (block start,
// right skip, "L" and the bytes "L" counts) is one command, since a printer
// would take a form feed inside it for raster data; so is a step, its paper
// feed with the block after it, so that a cut page never lacks the block of
// a feed it was sent (and reads as cut, not as a page whose rows were blank).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qn {

// Length of the command that begins at bytes[0]; 0 when too few of its bytes
// are there to tell (the command is not complete either). The length may
// exceed bytes.size(): the command is then not complete yet. A byte that
// begins no command of the language counts as a command of one byte, so the
// stream always moves on.
std::size_t CommandLength(std::span<const std::uint8_t> bytes);

}  // namespace qn
