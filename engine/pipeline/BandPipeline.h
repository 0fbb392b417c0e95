// The band pipeline: ink-edge scans, then halftoning and output chunk by chunk.
#pragma once

namespace qn {

struct EngineContext;
struct BandInfo;

// First column holding ink (sets or clears bit 0 of bBandHasInk).
int FindInkStartX(EngineContext* ctx, const BandInfo* band);

// Column after the last one holding ink (sets or clears bit 0 of bBandHasInk).
int FindInkEndX(EngineContext* ctx, const BandInfo* band);

// Converts, halftones and writes one band.
void ProcessBand(EngineContext* ctx, BandInfo* band);

// Clears the halftone output area.
void ClearBandLines(EngineContext* ctx);

// Empties the line stores of the page's raster method.
void ResetLineStores(EngineContext* ctx);

}  // namespace qn
