// a x b / c as the engine computes it: 32-bit signed arithmetic whose product
// is not widened, the quotient truncated towards zero.
#pragma once

#include <cstdint>

namespace qn {

constexpr int MulDiv(int a, int b, int c) {
    // The product wraps in 32 bits, as the engine always did; computing it
    // unsigned keeps the wrap defined.
    const auto product =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
    if (c == 0) return 0;
    if (c == -1) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(product));
    return product / c;
}

}  // namespace qn
