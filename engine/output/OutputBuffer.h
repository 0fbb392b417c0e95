// The one path of every byte sent to the printer: standard output, or the page
// buffer while a page tail is held back.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;

// Writes len bytes; 1 on success, 0 when standard output refused them.
int WriteOutput(EngineContext* ctx, const std::uint8_t* bytes, std::int32_t len);

// Flushes standard output's stream buffer; always 1.
int FlushOutput(EngineContext* ctx);

// Writes 256 zero bytes; the result of WriteOutput.
int SendZeroBlock(EngineContext* ctx);

}  // namespace qn
