// The engine context of a job: its settings, the print-mode code, the
// raster-method key and page buffering. The engine's job-long memory is laid
// out by engine/pipeline/EngineMemory.h, which sees every stage it serves.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;
struct PageState;

// Fills the engine context (ps->pContext) from the page state and the
// print settings, computing wPrintMode and nRasterMethod.
void BuildEngineContext(PageState* ps);

// Computes wPrintMode from the resolution, colour, media, document type and
// halftone choice of the context.
void SetPrintMode(EngineContext* ctx);

// Raster-method key: 4 transparencies, 16 envelopes and B5 on plain paper,
// 0x80 borderless above 150 dpi, else 0.
std::uint8_t SelectRasterMethod(EngineContext* ctx);

// Clears the output flags and nTailStart; draft pages on A4 and Letter are
// buffered.
void ResetOutputState(EngineContext* ctx);

}  // namespace qn
