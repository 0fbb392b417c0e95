// What a line kernel call works with besides the engine context: the output
// area it writes, the memory of the thread that calls it, and the source lines
// the band pipeline has prepared ahead for it. The band pipeline hands one in
// with every call, so nothing a kernel reads or writes hides in a
// process-wide variable.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/color/InkConverter.h"
#include "engine/halftone/DiffusionLines.h"
#include "engine/halftone/FastPass.h"
#include "engine/halftone/OrderedDither.h"

namespace qn {

// Memory of one thread that runs kernels, kept from call to call and grown
// when a call needs more: two lines of residuals for the fast pass, a source
// line it prepares itself when the band pipeline has not, and the colours
// converted so far.
class KernelScratch {
  public:
    // Room for two lines of `columns` output columns of residuals, each with
    // a column of zeros at both ends; false when it cannot be had.
    bool ReserveResiduals(int columns);
    Lanes* Residuals(int which) {
        return lanes_.get() + static_cast<std::size_t>(which) * capacity_;
    }
    PreparedLine& Line() { return line_; }
    InkConverter<DiffusionInk>& DiffusionColours() { return diffusion_; }
    InkConverter<DitherInk>& DitherColours() { return dither_; }
    // The colour tables are about to change (every band sets them up):
    // the colours converted so far no longer hold.
    void ForgetColours() {
        diffusion_.Forget();
        dither_.Forget();
    }

  private:
    std::unique_ptr<Lanes[]> lanes_;
    std::size_t capacity_ = 0;
    PreparedLine line_;
    InkConverter<DiffusionInk> diffusion_;
    InkConverter<DitherInk> dither_;
};

struct KernelContext {
    std::uint8_t* pOutput = nullptr;        // the output area the call writes its lines to
    KernelScratch* pScratch = nullptr;      // the calling thread's memory
    LinePreparations* pPrepared = nullptr;  // source lines prepared ahead, or null
    DiffusionVariant eVariant = DiffusionVariant::kBest;  // the build of the fast pass
};

}  // namespace qn
