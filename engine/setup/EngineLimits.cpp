#include "engine/setup/EngineLimits.h"

#include <algorithm>
#include <array>

namespace qn {

namespace {

// What bounds the line of the modes a resolution prints with.
struct ClassGeometry {
    int nRepeat;     // output pixels per input pixel
    int nPlane;      // bytes of one ink plane
    int nRowFactor;  // F: ink-row bytes per 8 input pixels
    bool bTwoBit;    // two-bit dots possible (multi-level modes)
};

// Draft 0x107, Fast 0x205, Normal 0x300/0x310, Fine 0x500/0x510, Photo 0x600,
// Highest 0x700.
constexpr std::array<ClassGeometry, 6> kClasses = {{
    {4, kPlaneBytes, 4, false},
    {2, kPlaneBytes, 2, true},
    {1, kPlaneBytes, 1, true},
    {2, kWidePlaneBytes, 2, true},
    {2, kWidePlaneBytes, 2, true},
    {2, kWidePlaneBytes, 2, true},
}};

constexpr int WidthLimit(const ClassGeometry& g) {
    const int bits = g.bTwoBit ? 2 : 1;  // the wider dots bound both limits
    const int pixelsPerByte = 8 / bits;
    const int byOutputPixels = g.nPlane * pixelsPerByte / g.nRepeat;
    const int byRowBytes = 8 * (g.nPlane / (g.nRowFactor * bits));
    return std::min(byOutputPixels, byRowBytes);
}

static_assert(WidthLimit(kClasses[0]) == 3088 && WidthLimit(kClasses[1]) == 3088);
static_assert(WidthLimit(kClasses[2]) == 6176 && WidthLimit(kClasses[3]) == 6176);

}  // namespace

int MaxImageWidth(int nResolutionIndex) {
    const auto index = static_cast<std::size_t>(std::clamp(nResolutionIndex, 0, 5));
    return WidthLimit(kClasses[index]);
}

}  // namespace qn
