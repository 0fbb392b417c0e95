// Error floor of the error diffusion: the lowest corrected value an ink amount
// may carry, so that negative error cannot pile up under light tones.
#pragma once

#include <array>
#include <cstdint>

namespace qn {

// -320, -352, -384, -416 for the amounts 0..3, then
// floor(-416 - 607 * v / 1023), falling to -1023 at the full amount.
inline constexpr std::array<std::int16_t, 1024> kFloorTable = [] {
    std::array<std::int16_t, 1024> t{};
    for (int v = 0; v < 4; ++v) t[v] = static_cast<std::int16_t>(-320 - 32 * v);
    for (int v = 4; v < 1024; ++v) {
        const int drop = (607 * v + 1022) / 1023;  // ceiling: the floor of a negative value
        t[v] = static_cast<std::int16_t>(-416 - drop);
    }
    return t;
}();

static_assert(kFloorTable[3] == -416 && kFloorTable[4] == -419 && kFloorTable[64] == -454 &&
              kFloorTable[1023] == -1023);

}  // namespace qn
