// Line kernel of the ordered dither: one bit per pixel and ink against the
// threshold matrix, black knocking out the colour inks.
#pragma once

#include <array>
#include <cstdint>

#include "engine/color/InkConverter.h"

namespace qn {

struct EngineContext;
struct BandInfo;
struct KernelContext;

// A colour as the ordered dither keeps it (the form its colour converter
// caches): the ink amounts C, M, Y, K and, per ink, the threshold level it
// beats.
struct DitherInk {
    InkAmounts aAmount;
    // An amount beats the threshold t (scaled by kDitherScale) exactly when
    // t < its level, the amount divided by the scale and rounded up; levels
    // above the largest threshold are held at 256.
    std::array<unsigned, 4> aLevel;
    bool bNoInk;  // no ink at all: no threshold is ever beaten
    static DitherInk From(const InkAmounts& cmyk);
};

std::uint8_t DitherLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                         int nStartX, int nCountX, KernelContext* kc);

}  // namespace qn
