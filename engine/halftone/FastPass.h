// The fast pass of the error-diffusion kernels: one line of decisions with the
// four inks of a pixel side by side, one ink per lane of a vector (black-only
// work uses the first lane alone). It makes exactly the quantizers' decisions;
// the kernel (ErrorDiffusion.cpp) keeps the state and the error lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/halftone/DiffusionLines.h"
#include "engine/halftone/Quantizers.h"
#include "engine/setup/EngineContext.h"

// The lanes use the GNU vector extension, `__attribute__((vector_size(N)))`,
// of GCC and Clang: element-wise arithmetic and shifts, and comparisons that
// give a lane of all ones where they hold. It compiles to SSE2 on x86-64 and
// to NEON on ARM, with no instruction set of its own to ask for.
#if !defined(__GNUC__)
#error "the error-diffusion kernels need the GNU vector extension (GCC or Clang)"
#endif

namespace qn {

inline constexpr int kDiffusionInks = 4;

// The instruction sets the fast pass is built for; every one prints the same
// bytes. kBest is the widest the machine offers.
enum class DiffusionVariant { kBest, kPortable, kAvx2, kAvx512 };
bool DiffusionVariantAvailable(DiffusionVariant variant);

// Four 16-bit lanes, one per ink in the halftone state's order K, C, M, Y.
using Lanes = std::int16_t __attribute__((vector_size(8)));

// Where a kernel call writes: the geometry of the current mode and the
// columns of the call, in output pixels.
struct OutputGeometry {
    int repeat;         // output pixels per input pixel
    int pixelsPerByte;  // 8 or 4
    int bitsPerPixel;   // 1 or 2
    std::size_t planeStride;
    int startX;       // first input column
    int countX;       // input columns
    int firstColumn;  // first output column
    int columns;      // output columns

    OutputGeometry(const EngineContext* ctx, int nStartX, int nCountX)
        : repeat(static_cast<int>(ctx->nHorizontalRepeat)),
          pixelsPerByte(static_cast<int>(ctx->nPixelsPerByte)),
          bitsPerPixel(static_cast<int>(ctx->nBitsPerPixel)),
          planeStride(ctx->nPlaneStride),
          startX(nStartX),
          countX(nCountX),
          firstColumn(nStartX * repeat),
          columns(nCountX * repeat) {}

    int LastColumn() const { return firstColumn + columns - 1; }
};

// The dot levels of one ink as the fast pass tests them. The quantizer tests
// level 3, then 2, then 1; with the thresholds made rising (level 2 no higher
// than level 3, level 1 no higher than level 2) the level is the number of
// thresholds met, and what a level takes away is the sum of the steps up to
// it. An ink without amount has the drain as its only threshold and prints
// nothing.
struct InkLevels {
    std::array<int, 3> rise;  // rising thresholds of levels 1, 2, 3 (kNever: not reached)
    std::array<int, 3> step;  // amount of each level over the one below
    int drainThreshold;
    int drainAmount;
    bool valid;    // the parameters lie where the fast arithmetic holds
    bool bounded;  // residuals within 8000 stay within 8000 (see DiffusionCall)

    InkLevels() = default;
    InkLevels(const InkChannel& ink, quantize_detail::Dots dots);
};

// The colour of the pixel last decided, as the kernels' conversion cache holds
// it: a call starts with paper white and no ink, so a white run before the
// call's first other colour costs no conversion and prints nothing.
struct CallColour {
    bool bMet = false;  // a colour other than paper white has come
    std::array<std::int16_t, 4> aAmount{};
    std::array<std::int16_t, 4> aFloor{};
};

// One line for the fast pass.
struct FastLine {
    const OutputGeometry* g;
    const PreparedLine* runs;        // the line's runs of one colour
    const std::int16_t* thresholds;  // its moving thresholds (excesses, DrawThresholds), in
                                     // scan order
    const Lanes* above;              // the line above: column c at above[c], zeros at -1 and
                                     // at the end
    Lanes* written;                  // this line's residuals, same layout
    Lanes left;                      // residuals of the column before the first one
    const std::int16_t* noise;       // the noise table (floor re-seeds)
    int noiseStart;                  // primary noise index of the line's first draw
    bool bBounded;                   // no sum of the line can reach kFastSumLimit
    DiffusionVariant variant;        // the build of the pass to run
};

// Sums above this leave the fast pass: below it no sum of the pass wraps and
// the unreachable levels' thresholds are never met.
inline constexpr std::int16_t kFastSumLimit = 16000;

// What a fast line leaves: per ink the last output byte and residual.
struct FastLineEnd {
    std::array<std::uint8_t, 4> acc;
    Lanes residual;
};

// Decides one line in scan direction `forward` with `lanes` inks (4, or 1 for
// black only) and writes its output bytes from `out` (plane C of the output
// line); `result` takes the OR of the first nonzero byte group.
FastLineEnd RunFastLine(bool forward, quantize_detail::Dots dots, int lanes, const FastLine& line,
                        const std::array<InkChannel, kDiffusionInks>& ink,
                        const std::array<InkLevels, kDiffusionInks>& levels, CallColour& colour,
                        std::uint8_t* out, std::uint8_t& result);

}  // namespace qn
