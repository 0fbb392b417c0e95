// A simple model of ink on paper, to show what a separation would print.
#pragma once

#include <array>
#include <cstdint>

namespace qn::chart {

// Displayable sRGB colour of a pixel printed with the amounts c, m, y, k
// (0..1023). Error diffusion places the dots of each ink independently;
// ordered dither stacks them on one threshold with black knocking out the
// colour inks.
std::array<std::uint8_t, 3> SimulatePrint(const std::uint16_t* cmyk, bool bStacked);

}  // namespace qn::chart
