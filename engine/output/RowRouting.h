// Row routing: puts each halftoned output line into the line stores of the
// page's pass layout, as encoded rows or blank-row codes.
#pragma once

#include <cstdint>

#include "engine/output/RasterMethodTable.h"

namespace qn {

struct EngineContext;
struct RowOutput;

// Copies the pass layout of the page's raster method into `out` (row 1 of the
// raster-method table when no row matches the keys).
void SelectRasterMethodRow(const EngineContext* ctx, RowOutput* out);

// One output line into store 0 (pass layouts of one block in flight).
void RouteRowSinglePass(EngineContext* ctx, RowOutput* out);

// One output line, or one sub-pass of it in classes 0x600 and 0x700, into
// the interleaved stores given by the step's schedule.
void RouteRowMultiPass(EngineContext* ctx, RowOutput* out);

// Writes into out->pFillBuf the pixels of `row` that the current sub-pass
// prints (classes 0x600 and 0x700; other classes leave the fill area alone).
void MaskPassPixels(RowOutput* out, const std::uint8_t* row, std::uint16_t len,
                    std::uint16_t wClass);

// The same into `fill` for sub-pass `pass` of class wClass (`twoBits`: two-bit
// pixels).
void MaskSubPass(std::uint8_t* fill, const std::uint8_t* row, std::uint16_t len,
                 std::uint16_t wClass, bool twoBits, unsigned pass);

// The sub-passes the router makes of every output line: 2 in class 0x600 and
// 5 in class 0x700 with the interleaved layouts, else 1.
int SubPassesPerLine(std::uint16_t wMode, RowRouter route);

}  // namespace qn
