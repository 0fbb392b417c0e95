// Line kernel of the ordered dither: one bit per pixel and ink against the
// threshold matrix, black knocking out the colour inks.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;
struct BandInfo;

std::uint8_t DitherLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                         int nStartX, int nCountX);

}  // namespace qn
