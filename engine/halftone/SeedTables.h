// Seeds of the error lines: a page starts its error diffusion from these
// instead of from zero, so that the first lines of a light tone do not all
// wait for the same amount of error before their first dot.
#pragma once

#include <array>
#include <cstdint>

namespace qn {

inline constexpr int kSeedSize = 256;
using SeedTable = std::array<std::int16_t, kSeedSize>;

namespace seed_detail {
// -4 everywhere and 252 at four positions: each table sums to 0.
constexpr SeedTable MakeSeed(int a, int b, int c, int d) {
    SeedTable t{};
    for (auto& e : t) e = -4;
    t[a] = t[b] = t[c] = t[d] = 252;
    return t;
}
}  // namespace seed_detail

inline constexpr SeedTable kSeedC = seed_detail::MakeSeed(11, 79, 139, 207);
inline constexpr SeedTable kSeedM = seed_detail::MakeSeed(27, 95, 155, 223);
inline constexpr SeedTable kSeedY = seed_detail::MakeSeed(43, 111, 171, 239);
inline constexpr SeedTable kSeedK = seed_detail::MakeSeed(63, 123, 191, 251);

constexpr int SeedSum(const SeedTable& t) {
    int s = 0;
    for (auto e : t) s += e;
    return s;
}
static_assert(SeedSum(kSeedC) == 0 && SeedSum(kSeedM) == 0 && SeedSum(kSeedY) == 0 &&
              SeedSum(kSeedK) == 0);

}  // namespace qn
