// A line store collects the encoded ink rows of one raster block in flight.
// The records live in the engine context; their memory is part of the engine
// block, one store of kLineStoreUnit (or kWideLineStoreUnit) bytes for every
// step of the page's pass layout.
#pragma once

#include <cstdint>

namespace qn {

struct LineStore {
    std::uint16_t wLines;      // ink rows accounted for (stored rows, "Z" codes, lead blanks)
    std::uint8_t* pStart;      // first byte of the store's memory
    std::uint8_t* pWrite;      // next free byte; the content is [pStart, pWrite)
    std::uint16_t wLeadBlank;  // blank rows before the first stored byte (sent as "Z" codes)
};

// Number of entries of EngineContext::aLineStore.
inline constexpr int kMaxLineStores = 40;

// Bytes of one line store, and of one in the modes that print two output
// lines per source line.
inline constexpr std::int32_t kLineStoreUnit = 586720;
inline constexpr std::int32_t kWideLineStoreUnit = 1173440;

}  // namespace qn
