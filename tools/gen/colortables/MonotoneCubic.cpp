// Fritsch-Carlson tangents and cubic Hermite evaluation.
#include "tools/gen/colortables/MonotoneCubic.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace qn::gen {

// The knots must be in strictly rising order of x: equal values would divide by zero in the
// secants, and the search during evaluation relies on the order. A single knot gives a constant.
MonotoneCubic::MonotoneCubic(std::vector<Knot> knots)
    : knots_(std::move(knots)), slopes_(knots_.size(), 0.0) {
    const std::size_t n = knots_.size();
    if (n < 2) return;
    std::vector<double> secant(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        secant[k] = (knots_[k + 1].y - knots_[k].y) / (knots_[k + 1].x - knots_[k].x);
    }
    slopes_[0] = secant[0];
    slopes_[n - 1] = secant[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // A knot where the data turns is a flat extreme of the curve.
        slopes_[k] = secant[k - 1] * secant[k] <= 0.0 ? 0.0 : (secant[k - 1] + secant[k]) / 2.0;
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // Any slope at either end would make the curve bulge between two equal values.
        if (secant[k] == 0.0) {
            slopes_[k] = 0.0;
            slopes_[k + 1] = 0.0;
            continue;
        }
        const double a = slopes_[k] / secant[k];
        const double b = slopes_[k + 1] / secant[k];
        const double r = a * a + b * b;
        // Limits the slopes to a circle of radius 3, enough for monotonicity: a = b = 3 gives r =
        // 18 and tau = 0.707, so both become 2.12. Slopes only shrink, so the segment before stays
        // within its limit.
        if (r > 9.0) {
            const double tau = 3.0 / std::sqrt(r);
            slopes_[k] = tau * a * secant[k];
            slopes_[k + 1] = tau * b * secant[k];
        }
    }
}

double MonotoneCubic::operator()(double x) const {
    if (knots_.empty()) return 0.0;
    if (x <= knots_.front().x) return knots_.front().y;
    if (x >= knots_.back().x) return knots_.back().y;
    std::size_t k = 0;
    while (x > knots_[k + 1].x) ++k;
    // The end tests above ensure that knot k + 1 exists. The slopes are per unit of x while t runs
    // from 0 to 1, hence the factor h.
    const double h = knots_[k + 1].x - knots_[k].x;
    const double t = (x - knots_[k].x) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * knots_[k].y + (t3 - 2 * t2 + t) * h * slopes_[k] +
           (-2 * t3 + 3 * t2) * knots_[k + 1].y + (t3 - t2) * h * slopes_[k + 1];
}

}  // namespace qn::gen
