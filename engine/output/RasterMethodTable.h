// The pass layouts of the printer: for each print-mode class and raster
// method, how rows are interleaved over line stores and blocks.
#pragma once

#include <array>
#include <cstdint>

namespace qn {

struct EngineContext;
struct RowOutput;

// Routes one output line (or one sub-pass of it) into the line stores.
using RowRouter = void (*)(EngineContext* ctx, RowOutput* out);

// Where row j of a step goes: store offsets and rows inside the block, for the
// colour rows (C, M, Y) and for the black row.
struct ScheduleEntry {
    std::uint8_t nColorStore;
    std::uint8_t nColorRow;
    std::uint8_t nBlackStore;
    std::uint8_t nBlackRow;
};

struct RasterMethod {
    std::uint16_t wBitsKey;                  // wPrintMode & 0x30
    std::uint16_t wClassKey;                 // wPrintMode & 0xF00
    std::uint8_t bMethodKey;                 // nRasterMethod & 0x7F
    RowRouter pfnRoute;                      // single- or multi-pass router
    const ScheduleEntry* const* pSchedules;  // wScheduleCount schedule tables
    const std::uint16_t* pFeedRows;          // per step: feed before the block, in rows
    const std::uint8_t* pStoreOrder;         // per step: store emitted
    const std::uint8_t* pFinalOrder;         // per step: page-end store offsets (bit 0x10 methods)
    const std::uint16_t* pStepRows;          // per step: rows routed before the block
    std::uint8_t bBlockRows;                 // rows of one ink in a full block
    std::uint16_t wFeedUnit;                 // paper movement per row, 1/24000 inch
    std::uint16_t wSteps;                    // steps, equal to the number of line stores
    std::uint8_t bPassA;                     // first "P" parameter byte
    std::uint8_t bPassB;                     // second "P" parameter byte
    std::uint16_t wScheduleCount;            // schedule tables (0 for single pass)
};

inline constexpr int kRasterMethodRows = 17;

// The variant bits of the print mode that the table is keyed by (0x10:
// transparencies).
inline constexpr std::uint16_t kLayoutVariantMask = 0x30;

// Most rows of one ink in a block of any row; the line stores are sized for it.
inline constexpr int kMaxBlockRows = 94;

// Most ink rows of a block, four inks of kMaxBlockRows rows: a store of no
// more bytes than this may hold nothing but blank-row codes "Z".
inline constexpr int kMaxBlockInkRows = 4 * kMaxBlockRows;  // 376

// Paper feed of one 150-dpi line, the row pitch of a draft block, in 1/24000
// inch.
inline constexpr std::uint32_t kFeedPerDraftLine = 160;

extern const std::array<RasterMethod, kRasterMethodRows> RasterMethodTable;

// The first row whose keys match the print-mode code and raster-method key
// (wPrintMode & 0x30, wPrintMode & 0xF00, nRasterMethod & 0x7F); row 1 when
// none does.
const RasterMethod& FindRasterMethod(std::uint16_t wPrintMode, std::uint8_t nRasterMethod);

// True when some row matches the keys (FindRasterMethod falls back otherwise).
bool HasRasterMethod(std::uint16_t wPrintMode, std::uint8_t nRasterMethod);

// Line stores of the context's print mode and raster method: the steps of
// its pass layout (1 to 40).
std::int16_t LineStoreCount(const EngineContext* ctx);

}  // namespace qn
