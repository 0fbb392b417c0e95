// Line kernels of the error diffusion: serpentine lines through the
// quantizers, with the interleaved error slots of one error line per ink.
#pragma once

#include <cstdint>

#include "engine/halftone/Quantizers.h"
#include "engine/setup/HalftoneState.h"

namespace qn {

// One output line per source line, quantizers taken from the context.
std::uint8_t DiffuseLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                          int nStartX, int nCountX, KernelContext* kc);

// Two output lines per source line (a forward and a backward pass), quantizers
// taken from the context.
std::uint8_t DiffuseLinesDoubled(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                 int nLineCount, int nStartX, int nCountX, KernelContext* kc);

// The same kernels built for one pair of quantizers, which they call directly
// (inlined) instead of through the context. The mode rows name these; the
// context's quantizers must be the same pair.
template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                              int nLineCount, int nStartX, int nCountX, KernelContext* kc);
template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesDoubledWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                     int nLineCount, int nStartX, int nCountX, KernelContext* kc);

// What the fast pass of a kernel reads of each source line: how many passes
// it makes over the line and whether its thresholds have the wide limit.
// False for a kernel without a fast pass (ordered dither, the kernels that
// take their quantizers from the context).
struct FastKernelShape {
    int nPasses;
    bool bWide;
};
bool FastKernelShapeOf(LineKernel kernel, FastKernelShape* shape);

// Built in ErrorDiffusion.cpp for the three pairs of the mode rows.
extern template std::uint8_t DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>(
    EngineContext*, int, const BandInfo*, int, int, int, KernelContext*);
extern template std::uint8_t DiffuseLinesWith<QuantizeForward, QuantizeBackward>(
    EngineContext*, int, const BandInfo*, int, int, int, KernelContext*);
extern template std::uint8_t DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>(
    EngineContext*, int, const BandInfo*, int, int, int, KernelContext*);

}  // namespace qn
