// Properties of a print-mode code that several stages of the engine share.
#pragma once

#include <cstdint>

namespace qn {

// The 600-dpi fine modes print two output lines per source line at twice the
// width: their line stores are 1173440 bytes, their ink planes 3088 bytes and
// their chunks 4 source lines, so that 8 output lines fill the halftone area.
constexpr bool HasDoubledOutputLines(std::uint16_t wPrintMode) {
    switch (wPrintMode & 0x0FFF) {
        case 0x500:
        case 0x505:
        case 0x510:
        case 0x515:
        case 0x520:
        case 0x525:
        case 0x600:
        case 0x610:
        case 0x620:
        case 0x700:
        case 0x710:
        case 0x720:
            return true;
        default:
            return false;
    }
}

// Output pixels per input pixel across a line.
constexpr int HorizontalRepeat(std::uint16_t wPrintMode) {
    const auto wMode = static_cast<std::uint16_t>(wPrintMode & 0x0FFF);
    if (wMode == 0x107) return 4;
    if (wMode == 0x205 || wMode == 0x215 || HasDoubledOutputLines(wMode)) return 2;
    return 1;
}

static_assert(HorizontalRepeat(0x2107) == 4 && HorizontalRepeat(0x2215) == 2 &&
              HorizontalRepeat(0x2300) == 1 && HorizontalRepeat(0x1720) == 2);
static_assert(HasDoubledOutputLines(0x2525) && !HasDoubledOutputLines(0x2300));

}  // namespace qn
