// Raster line output: routes halftoned lines into line stores and emits blocks.
#pragma once

#include <cstdint>

#include "engine/output/EncodedRows.h"

namespace qn {

struct EngineContext;
struct BandInfo;
struct LineStore;
struct RowOutput;

// Routes the nLines source lines just halftoned (0 for the page-end call) and
// emits every block whose step is complete; nInk is the kernel result.
void OutputBandRows(EngineContext* ctx, int nLines, const BandInfo* band, int nInk);

// The same for the chunk whose output lines lie at `lines`, with its rows
// encoded ahead in `encoded` (null: encoded while they are routed), their
// bytes copied into the stores by `copies` (null: while they are routed).
void OutputChunkRows(EngineContext* ctx, int nLines, const BandInfo* band, int nInk,
                     std::uint8_t* lines, const EncodedRows* encoded, StoreCopies* copies);

// What the rows of the current mode and band are encoded for, and how many
// output lines a chunk of nLines source lines routes.
EncodedRows::Geometry ChunkRowGeometry(const EngineContext* ctx, const BandInfo* band);
int ChunkOutputLines(const EngineContext* ctx, const BandInfo* band, int nLines);

// Fills the work record of one OutputBandRows call (mode, scratch areas, row
// geometry); the pass layout is added by SelectRasterMethodRow.
void PrepareRowOutput(const EngineContext* ctx, const BandInfo* band, int nInk, RowOutput* out);

// Emits the block of the current step: its feed, and the block itself when
// the store holds data; then moves on to the next step.
void EmitBlock(EngineContext* ctx, RowOutput* out);

// Page end of the envelope layouts: emits every store in its final order,
// moving blank rows of short blocks from the feed into the block's lead.
void EmitFinalBlocks(EngineContext* ctx, RowOutput* out);

// The paper has passed the tail start of the page: a buffered page holds the
// rest of itself back from here.
void HoldBackFromHere(EngineContext* ctx);

// Paper feed of n 1/24000 inch ("F" commands of at most 32767 each).
void SendVerticalMove(EngineContext* ctx, std::uint32_t n);

// "w": bytes of one ink row.
void SendRowBytesCommand(EngineContext* ctx, std::uint16_t n);

// "L": bytes of the block that follow (lead + content + trail).
void SendBlockLength(EngineContext* ctx, const LineStore* store, std::uint32_t lead,
                     std::uint32_t trail);

// n blank-row codes "Z".
void SendBlankRows(EngineContext* ctx, RowOutput* out, std::uint32_t n);

// True when the store holds anything but blank-row codes.
bool HasBlockData(const LineStore* store);

// Empties a store for its next block.
void ResetLineStore(LineStore* store);

}  // namespace qn
