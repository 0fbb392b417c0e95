// The engine's job-long memory: one block holding the line stores of the
// raster output, the colour adjustment tables, the halftone state, the four
// error lines and the curve area, and beside it the profile buffer. Its
// layout depends on every stage (the line-store count comes from the pass
// layout of the raster output), so it is laid out here, above them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/setup/HalftoneState.h"

namespace qn {

struct EngineContext;
struct PageState;
struct PipelineMemory;

// Fixed sizes of the engine block's areas other than the line stores.
inline constexpr std::int32_t kAdjustTablesSize = 1792;
inline constexpr std::int32_t kCurveAreaSize = 18432;

// The halftone state's area in the engine block: the 188 bytes of the block
// layout, or the record's real size where that is larger, kept even so that
// the error lines after it stay aligned.
inline constexpr std::int32_t kHalftoneStateSize = 188;
inline constexpr std::size_t kHalftoneStateArea =
    (std::max<std::size_t>(kHalftoneStateSize, sizeof(HalftoneState)) + alignof(std::int16_t) - 1) /
    alignof(std::int16_t) * alignof(std::int16_t);

// Bytes of the engine block for the context's mode and printable width, as
// AllocateEngineMemory lays it out.
std::size_t EngineBlockSize(const EngineContext* ctx);

// Allocates the engine block and the profile buffer and points the memory
// fields of the context into them. 0 on success; 1 after an "ERROR: " line
// when the memory cannot be had (the job cannot be printed then).
int AllocateEngineMemory(PageState* ps);

// Releases the engine block and the profile buffer, if allocated.
void FreeEngineMemory();

// The engine memory of a context of its own (a sheet made beside the job's
// context), laid out as AllocateEngineMemory lays out the job's but owned
// here instead of by the process-wide slots.
class OwnEngineMemory {
  public:
    OwnEngineMemory();
    ~OwnEngineMemory();
    // Allocates the memory for the context's mode (or keeps what an earlier
    // context had) and points its memory fields into it, the halftone state
    // and error lines zeroed; false when it cannot be had. Its pipeline
    // memory has no workers of its own.
    bool Allocate(EngineContext* ctx);

  private:
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t blockSize_ = 0;
    std::unique_ptr<std::uint8_t[]> profile_;
    std::unique_ptr<PipelineMemory> pipeline_;
};

// The process-wide slots of the engine block and the profile buffer (null
// when not allocated).
std::uint8_t* EngineBlock();
std::uint8_t* ProfileBuffer();

}  // namespace qn
