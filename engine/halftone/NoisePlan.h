// Where the error diffusion's primary noise cursor stands after a band. It is
// the one value a page hands on to the next: every page's first band seeds the
// error lines and restarts the other cursors, only the primary one runs on
// through the job. It moves by amounts that depend on nothing but the job's
// mode and each inked band's lines and ink columns, so the cursor a sheet
// starts from follows from the earlier sheets' ink-edge scans alone, before
// they are halftoned, and sheets can be halftoned side by side.
#pragma once

namespace qn {

struct EngineContext;

// What the job's bands draw from the noise.
struct NoiseUse {
    bool bDraws;         // error diffusion: the bands draw noise at all
    int nDrawsPerInput;  // draws per input column of one pass over a line
    int nPasses;         // passes over each source line (2 for the doubled kernel)
};

// What the bands of the job draw, from the context as job setup left it.
NoiseUse BandNoiseUse(const EngineContext& ctx);
// What a band of error diffusion draws with the mode row the context has
// loaded (its kernel, horizontal repeat and ink mode).
NoiseUse DiffusionNoiseUse(const EngineContext& ctx);

// The primary noise index after a band of nLines lines whose kernel calls
// covered nColumns input columns each (a band with ink), from nIndex.
int AdvanceNoiseIndex(int nIndex, const NoiseUse& use, int nLines, int nColumns);

}  // namespace qn
