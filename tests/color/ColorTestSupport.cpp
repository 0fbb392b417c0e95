// Fixture data of the colour tests: colour tables of distinct values.
#include "tests/color/ColorTestSupport.h"

#include <random>

namespace qn::test {

std::vector<std::uint16_t> PatternLut(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 1023);
    std::vector<std::uint16_t> lut(kLutValues);
    for (auto& v : lut) v = static_cast<std::uint16_t>(value(rng));
    return lut;
}

}  // namespace qn::test
