// RGB to ink conversion: adjustment tables, tetrahedral interpolation in the
// 17-node colour table, and the two ink stages that follow it.
#include "engine/color/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/color/ColorLayout.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

// Weight of a corner at a distance of d sixteenths: floor(8192 * d / 3). The
// four weights of a tetrahedron need not sum to the same value, which is why
// the interpolation divides by their sum.
constexpr std::array<std::uint32_t, 17> kTetraWeight = [] {
    std::array<std::uint32_t, 17> w{};
    for (std::uint32_t d = 0; d <= 16; ++d) w[d] = 8192 * d / 3;
    return w;
}();
static_assert(kTetraWeight[16] == 43690 && kTetraWeight[8] == 21845 && kTetraWeight[1] == 2730);

// Node offsets of one step along red, green and blue.
constexpr std::array<std::size_t, 3> kAxisStep = {LutNode(1, 0, 0), LutNode(0, 1, 0),
                                                  LutNode(0, 0, 1)};

constexpr std::size_t kWhiteNode = LutNode(16, 16, 16);

void CopyNode(const std::uint16_t* node, std::uint16_t* out) {
    std::copy_n(node, kLutInks, out);
}

// Interpolates the colour table at the adjusted values x[0..2] (not all 0,
// not all 255).
void Interpolate(const std::uint16_t* lut, const std::array<int, 3>& x, std::uint16_t* out) {
    std::array<int, 3> frac{};
    std::size_t base = 0;
    for (int a = 0; a < 3; ++a) {
        // 255 sits on node 16: index 15 with a full step of 16.
        const int index = x[a] == 255 ? 15 : x[a] >> 4;
        frac[a] = x[a] == 255 ? 16 : x[a] & 15;
        base += static_cast<std::size_t>(index) * kAxisStep[a];
    }
    // Axes by falling fraction: p >= q >= r.
    int p = 0, q = 1, r = 2;
    if (frac[p] < frac[q]) std::swap(p, q);
    if (frac[q] < frac[r]) std::swap(q, r);
    if (frac[p] < frac[q]) std::swap(p, q);

    const std::uint16_t* c0 = lut + base;
    const std::uint16_t* c1 = c0 + kAxisStep[p];
    const std::uint16_t* c2 = c1 + kAxisStep[q];
    const std::uint16_t* c3 = lut + base + LutNode(1, 1, 1);
    const std::uint32_t w0 = kTetraWeight[16 - frac[p]];
    const std::uint32_t w1 = kTetraWeight[frac[p] - frac[q]];
    const std::uint32_t w2 = kTetraWeight[frac[q] - frac[r]];
    const std::uint32_t w3 = kTetraWeight[frac[r]];
    const std::uint32_t sum = w0 + w1 + w2 + w3;
    for (int ink = 0; ink < kLutInks; ++ink) {
        const std::uint32_t v = w0 * c0[ink] + w1 * c1[ink] + w2 * c2[ink] + w3 * c3[ink];
        out[ink] = static_cast<std::uint16_t>(v / sum);
    }
}

int Gray(const std::uint8_t* rgb) {
    return (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100;
}

}  // namespace

void ConvertPixel(const std::uint8_t* rgb, std::uint16_t* out, const EngineContext* ctx) {
    const std::uint8_t* adjust = ctx->pAdjustTables;
    std::array<int, 3> x{};
    if (ctx->nColorMode == kColorModeMono) {
        const int gray = Gray(rgb);
        if (ctx->pHalftoneState->nInkMode == kInkModeBlackOnly) {
            // Black only: the amount of black as a byte, for the gray curve.
            int a = 255 - gray;
            if (a != 0) a = adjust[kAdjustGray * kAdjustSize + a];
            std::fill_n(out, kLutInks, static_cast<std::uint16_t>(a));
            return;
        }
        x = {gray, gray, gray};
    } else if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) {
        // Paper white stays unprinted whatever the adjustments.
        x = {255, 255, 255};
    } else {
        x = {adjust[kAdjustRed * kAdjustSize + rgb[0]], adjust[kAdjustGreen * kAdjustSize + rgb[1]],
             adjust[kAdjustBlue * kAdjustSize + rgb[2]]};
    }

    const std::uint16_t* lut = ctx->pColorLut;
    const int sum = x[0] + x[1] + x[2];
    if (sum == 0) {
        CopyNode(lut, out);
        return;
    }
    if (sum == 3 * 255) {
        CopyNode(lut + kWhiteNode, out);
        return;
    }
    Interpolate(lut, x, out);

    // A method that stacks colour under black prints a neutral as equal
    // colour amounts, so that the gray axis cannot drift towards a hue.
    const HalftoneMethod* method = ctx->pHalftoneMethod;
    if (method != nullptr && method->bStacksNeutrals && x[0] == x[1] && x[1] == x[2]) {
        out[1] = out[0];
        out[2] = out[0];
        out[3] = std::max(out[3], out[0]);
    }
}

void ApplyInkCurves(const std::uint16_t* in, std::uint16_t* out, const EngineContext* ctx) {
    const std::uint16_t* curves = ctx->pInkCurves;
    const std::int16_t* offsets = ctx->pKOffsets;
    const int black = in[3];
    std::array<int, 4> ink{};
    for (int i = 0; i < 4; ++i) {
        const int shifted =
            std::clamp(in[i] + offsets[i * kExpandedSize + black], 0, int{kInkFull});
        ink[i] = curves[i * kExpandedSize + shifted];
    }

    const int limit = ctx->wInkLimit;
    const int k = ink[3];
    if (ink[0] + ink[1] + ink[2] + k > limit) {
        if (k >= limit) {
            ink = {0, 0, 0, limit};
        } else {
            const int f = (limit - k) * 256 / (ink[0] + ink[1] + ink[2]);
            for (int i = 0; i < 3; ++i) ink[i] = ink[i] * f / 256;
        }
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint16_t>(ink[i]);
}

void ApplyInkCurvesStacked(const std::uint16_t* in, std::uint16_t* out, const EngineContext* ctx) {
    const std::uint16_t* curves = ctx->pInkCurves;
    const int k = curves[3 * kExpandedSize + in[3]];
    // Colour lies on top of black: only the excess over black is visible.
    std::array<int, 3> excess{};
    for (int i = 0; i < 3; ++i) excess[i] = std::max(int{curves[i * kExpandedSize + in[i]]}, k) - k;

    const int limit = ctx->wInkLimit;
    const int excessSum = excess[0] + excess[1] + excess[2];
    if (excessSum + k > limit) {
        if (k >= limit) {
            out[0] = out[1] = out[2] = 0;
            out[3] = static_cast<std::uint16_t>(limit);
            return;
        }
        const int f = (limit - k) * 256 / excessSum;
        for (int i = 0; i < 3; ++i) excess[i] = excess[i] * f / 256;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint16_t>(k + excess[i]);
    out[3] = static_cast<std::uint16_t>(k);
}

}  // namespace qn
