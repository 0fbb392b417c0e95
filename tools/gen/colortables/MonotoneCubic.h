// Monotone cubic interpolation (Fritsch-Carlson) through a few knots: smooth
// between the knots, never overshooting them, so a monotonic list of knots
// gives a monotonic curve and a turning knot stays the extreme value.
#pragma once

#include <vector>

namespace qn::gen {

struct Knot {
    double x;
    double y;
};

class MonotoneCubic {
  public:
    explicit MonotoneCubic(std::vector<Knot> knots);

    double operator()(double x) const;

  private:
    std::vector<Knot> knots_;
    std::vector<double> slopes_;
};

}  // namespace qn::gen
