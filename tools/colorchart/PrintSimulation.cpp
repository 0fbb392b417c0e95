// Neugebauer model of four inks: the print's reflectance is the mean of the
// reflectances of the ink overlaps, weighted by the area each covers. Solid
// overlaps follow Beer-Lambert from the inks' densities in R, G and B.
#include "tools/colorchart/PrintSimulation.h"

#include <algorithm>
#include <cmath>

namespace qn::chart {
namespace {

// Solid densities of C, M, Y, K in the red, green and blue bands, with the
// unwanted absorptions of real inks; balanced so that the engine's grey axis
// prints neutral.
constexpr double kDensity[4][3] = {
    {1.30, 0.20, 0.08},
    {0.08, 1.20, 0.20},
    {0.02, 0.06, 1.20},
    {1.60, 1.60, 1.60},
};

// Ink spreads on paper: the area an amount a (0..1) covers.
constexpr double kSpread = 2.5;
double Coverage(double a) {
    return 1.0 - std::pow(1.0 - a, kSpread);
}

// Reflectance in R, G, B of the overlap of the inks in `mask` (bit n ink n).
std::array<double, 3> Solid(int mask) {
    std::array<double, 3> r{};
    for (int band = 0; band < 3; ++band) {
        double d = 0.0;
        for (int ink = 0; ink < 4; ++ink) {
            if (mask & (1 << ink)) d += kDensity[ink][band];
        }
        r[static_cast<std::size_t>(band)] = std::pow(10.0, -d);
    }
    return r;
}

std::uint8_t Encode(double linear) {
    const double v =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

}  // namespace

std::array<std::uint8_t, 3> SimulatePrint(const std::uint16_t* cmyk, bool bStacked) {
    double a[4];
    for (int ink = 0; ink < 4; ++ink) a[ink] = std::min(cmyk[ink], std::uint16_t{1023}) / 1023.0;
    for (double& v : a) v = Coverage(v);
    std::array<double, 3> sum{};
    auto add = [&](int mask, double area) {
        if (area <= 0.0) return;
        const std::array<double, 3> r = Solid(mask);
        for (std::size_t band = 0; band < 3; ++band) sum[band] += area * r[band];
    };
    if (bStacked) {
        // One threshold t for all inks: an ink prints where its amount
        // exceeds t; black prints alone.
        double cuts[6] = {0.0, a[0], a[1], a[2], a[3], 1.0};
        std::sort(cuts, cuts + 6);
        for (int n = 0; n < 5; ++n) {
            const double mid = (cuts[n] + cuts[n + 1]) / 2.0;
            int mask = 0;
            if (a[3] > mid) {
                mask = 8;
            } else {
                for (int ink = 0; ink < 3; ++ink) mask |= a[ink] > mid ? (1 << ink) : 0;
            }
            add(mask, cuts[n + 1] - cuts[n]);
        }
    } else {
        for (int mask = 0; mask < 16; ++mask) {
            double area = 1.0;
            for (int ink = 0; ink < 4; ++ink) area *= (mask & (1 << ink)) ? a[ink] : 1.0 - a[ink];
            add(mask, area);
        }
    }
    return {Encode(sum[0]), Encode(sum[1]), Encode(sum[2])};
}

}  // namespace qn::chart
