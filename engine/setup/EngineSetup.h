// The engine context of a job: its settings, the print-mode code, the
// raster-method key, page buffering, and the engine's job-long memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/halftone/HalftoneState.h"
#include "engine/setup/MulDiv.h"

namespace qn {

struct EngineContext;
struct PageState;

// Fixed sizes of the engine's job-long memory.
inline constexpr std::int32_t kLineStoreUnit = 586720;  // one line store
inline constexpr std::int32_t kWideLineStoreUnit =
    1173440;  // one line store, two lines per source line
inline constexpr std::int32_t kAdjustTablesSize = 1792;
inline constexpr std::int32_t kHalftoneStateSize =
    188;  // the block's halftone-state area as laid down
inline constexpr std::int32_t kCurveAreaSize = 18432;
inline constexpr std::int32_t kProfileBufferSize = 43912;

// The halftone state's area in the engine block: the 188 bytes of the block
// layout, or the record's real size where that is larger, kept even so that
// the error lines after it stay aligned.
inline constexpr std::size_t kHalftoneStateArea =
    (std::max<std::size_t>(kHalftoneStateSize, sizeof(HalftoneState)) + alignof(std::int16_t) - 1) /
    alignof(std::int16_t) * alignof(std::int16_t);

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

// Line stores of the current print mode and raster method (1 to 40).
std::int16_t LineStoreCount(EngineContext* ctx);

// Bytes of the engine block for the context's mode and printable width, as
// AllocateEngineMemory lays it out.
std::size_t EngineBlockSize(const EngineContext* ctx);

// Allocates the engine block and the profile buffer and points the memory
// fields of the context into them. 0 on success; 1 after an "ERROR: " line
// when the memory cannot be had (the job cannot be printed then).
int AllocateEngineMemory(PageState* ps);

// Releases the engine block and the profile buffer, if allocated.
void FreeEngineMemory();

// The process-wide slots of the engine block and the profile buffer (null
// when not allocated).
std::uint8_t* EngineBlock();
std::uint8_t* ProfileBuffer();

}  // namespace qn
