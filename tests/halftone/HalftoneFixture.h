// A hand-built job for the halftone tests: an engine context with its own
// colour table, identity adjustments, linear curves, a high ink limit, the
// four error lines, a band raster and the output line area.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/halftone/KernelContext.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"

namespace qn::test {

class HalftoneJob {
  public:
    // A band of `lines` lines of `width` white pixels; error lines for a page
    // of up to `width` x 4 output pixels.
    HalftoneJob(int width, int lines);

    EngineContext& Ctx() { return ctx_; }
    HalftoneState& State() { return state_; }
    BandInfo& Band() { return band_; }

    // Every node of the colour table but paper white holds these device
    // values, so every non-white pixel converts to them.
    void SetInk(int c, int m, int y, int k);
    // The device values of the white node (0 unless set).
    void SetWhiteInk(int c, int m, int y, int k);
    // Gray curve entries (black-only mono maps the gray byte through it).
    void SetGrayCurve(int value);

    void FillRect(int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void FillAll(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        FillRect(0, 0, band_.nWidth, band_.nLines, r, g, b);
    }

    // Quantizers and level parameters as a diffusion row would set them.
    void UseDiffusion(std::uint32_t key);
    void UseDither(std::uint32_t key);

    // Byte `index` of plane `plane` (0 C, 1 M, 2 Y, 3 K) of output line `line`.
    std::uint8_t Out(int line, int plane, std::size_t index) const;
    // Dot level of output pixel x in that plane.
    int Level(int line, int plane, int x) const;

    std::vector<std::int16_t>& ErrorLine(int ink) {
        return errorLines_[static_cast<std::size_t>(ink)];
    }
    std::vector<std::uint8_t>& Output() { return bandLine_; }
    // The colour table (17 x 17 x 17 nodes of C, M, Y, K) and the gray curve.
    std::vector<std::uint16_t>& Lut() { return lut_; }
    std::vector<std::uint16_t>& GrayCurve() { return grayCurve_; }

    // One kernel call as the band pipeline makes it on its own thread, into
    // the output area. Every call starts from the tables as they stand: the
    // tests change them between calls.
    std::uint8_t Run(int nFirstLine, int nLineCount, int nStartX, int nCountX) {
        KernelContext kc = Kernel();
        return Run(nFirstLine, nLineCount, nStartX, nCountX, kc);
    }
    std::uint8_t Run(int nFirstLine, int nLineCount, int nStartX, int nCountX, KernelContext& kc) {
        return ctx_.pfnLineKernel(&ctx_, nFirstLine, &band_, nLineCount, nStartX, nCountX, &kc);
    }
    // A kernel context for the output area with the job's scratch memory,
    // its converted colours forgotten.
    KernelContext Kernel() {
        scratch_.ForgetColours();
        return KernelContext{bandLine_.data(), &scratch_};
    }

  private:
    EngineContext ctx_{};
    HalftoneState state_{};
    BandInfo band_{};
    std::vector<std::uint8_t> raster_;
    std::vector<std::uint8_t> adjust_;
    std::vector<std::uint16_t> lut_;
    std::vector<std::uint16_t> inkCurves_;
    std::vector<std::int16_t> offsets_;
    std::vector<std::uint16_t> grayCurve_;
    std::array<std::vector<std::int16_t>, 4> errorLines_;  // C, M, Y, K
    std::vector<std::uint8_t> bandLine_;
    KernelScratch scratch_;
};

// The quantizers through function pointers of their own, so that a kernel
// given them does not recognise a mode row's pair and calls them pixel by
// pixel through the state.
void BinaryForwardThroughContext(HalftoneState* st);
void BinaryBackwardThroughContext(HalftoneState* st);
void ForwardThroughContext(HalftoneState* st);
void BackwardThroughContext(HalftoneState* st);
void WideForwardThroughContext(HalftoneState* st);
void WideBackwardThroughContext(HalftoneState* st);

}  // namespace qn::test
