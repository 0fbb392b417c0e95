// Per-band choice of the halftoning method and its mode row.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;
struct BandInfo;

// Decides the method and the multi-level bit (the band pipeline then sends
// "I" for it), and while the page is blank loads the mode row and seeds the
// error lines.
void SelectHalftoneMode(EngineContext* ctx, const BandInfo* band);

// The first step of the selection: the band's method (code and row) and the
// multi-level bit of the print mode.
void DecideHalftoneMethod(EngineContext* ctx);

// True when the method of a band depends on what earlier bands of the page
// decided (a document type the selection does not know keeps the page's
// method), not on the job's settings alone.
bool MethodDependsOnThePage(const EngineContext* ctx);

// Looks up the row of the current method and print mode and copies the
// kernel, quantizers, output geometry and dot levels into the context.
void LoadModeRow(EngineContext* ctx);

// The two methods' halves of LoadModeRow: the row of the ordered-dither table
// and of the error-diffusion table (their method rows name them).
void LoadDitherRow(EngineContext* ctx);
void LoadDiffusionRow(EngineContext* ctx);

// After a band that left the page blank: the method is decided afresh on the
// next band.
void ResetHalftoneMethod(EngineContext* ctx);

// Fills the four error lines (2 x nOutputWidth + 8 entries each) from the
// seed tables and restarts the slot parity and the secondary noise index.
void SeedErrorLines(EngineContext* ctx, int nOutputWidth);

// Diffusion key of the print mode, with the media and paper adjustment.
std::uint32_t DiffusionKey(const EngineContext* ctx);

}  // namespace qn
