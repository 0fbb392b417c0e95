// The engine's path for every byte sent to the printer: the page buffer while
// a page tail is held back, else the printer's sink (OutputSink.h).
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;

// Writes len bytes; 1 on success, 0 once the printer's sink has failed.
int WriteOutput(EngineContext* ctx, const std::uint8_t* bytes, std::int32_t len);

// Hands what the printer's sink holds to standard output; always 1.
int FlushOutput(EngineContext* ctx);

// Writes 256 zero bytes; the result of WriteOutput.
int SendZeroBlock(EngineContext* ctx);

}  // namespace qn
