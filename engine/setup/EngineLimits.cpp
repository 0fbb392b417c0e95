// The widest page each resolution's fixed band and line buffers can hold.
#include "engine/setup/EngineLimits.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/setup/BandBuffers.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

// The base mode of each resolution index.
constexpr std::array<std::uint16_t, 6> kModeOfResolution = {kModeDraft, kModeFast,  kModeNormal,
                                                            kModeFine,  kModePhoto, kModeHighest};

constexpr int WidthLimit(std::uint16_t wMode) {
    const int bits = PermitsMultiLevel(wMode) ? 2 : 1;  // the wider dots bound both limits
    const int plane = PlaneBytes(wMode);
    const int byOutputPixels = plane * (8 / bits) / HorizontalRepeat(wMode);
    const int byRowBytes = 8 * (plane / (RowFactor(wMode) * bits));
    return std::min(byOutputPixels, byRowBytes);
}

constexpr int ResolutionLimit(std::size_t index) {
    return WidthLimit(kModeOfResolution[index]);
}

// The variants a resolution also prints with (transparencies, and the mono
// and two-bit flags, which WidthLimit already takes at their widest) share
// the limit of its base mode.
static_assert(WidthLimit(kModeNormal | kModeTransparency) == WidthLimit(kModeNormal) &&
              WidthLimit(kModeFine | kModeTransparency) == WidthLimit(kModeFine));
static_assert(ResolutionLimit(0) == 3088 && ResolutionLimit(1) == 3088);
static_assert(ResolutionLimit(2) == 6176 && ResolutionLimit(3) == 6176 &&
              ResolutionLimit(4) == 6176 && ResolutionLimit(5) == 6176);

}  // namespace

int MaxImageWidth(int nResolutionIndex) {
    return ResolutionLimit(static_cast<std::size_t>(std::clamp(nResolutionIndex, 0, 5)));
}

}  // namespace qn
