// Per-band colour set-up: rendering, profile or built-in tables, curve
// expansion and the brightness, contrast and colour-key tables.
#include "engine/color/ColorSetup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/color/BuiltinTables.h"
#include "engine/color/ColorLayout.h"
#include "engine/color/ColorProfile.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

// The built-in choice of one class group and rendering.
struct BuiltinChoice {
    // Read for every halftone method but kMethodDither, which takes nDitherLut; nCurves serves
    // both.
    BuiltinLut nLut;
    BuiltinLut nDitherLut;
    BuiltinCurves nCurves;
};

bool MatchingOff(const EngineContext* ctx) {
    return ctx->bColorMatch == 0 && ctx->nDocumentType == kDocumentCustom;
}

// bMatchingOff wins over bNatural: with matching off the plain table goes with the natural curves
// of the class, whatever the rendering.
BuiltinChoice ChooseBuiltin(std::uint16_t wPrintMode, bool bMatchingOff, bool bNatural) {
    const std::uint16_t cls = ModeClass(wPrintMode);
    const bool off = bMatchingOff;
    if (cls == kClassDraft) {
        if (off) return {kLutPlain, kLutPlainDither, kCurvesQuickNatural};
        if (bNatural) return {kLutNaturalQuick, kLutNaturalQuickDither, kCurvesQuickNatural};
        return {kLutVividQuick, kLutVividQuickDither, kCurvesQuickVivid};
    }
    if (cls == kClassFast) {
        if (off) return {kLutPlain, kLutPlainDither, kCurvesFastNatural};
        if (bNatural) return {kLutNatural, kLutNaturalDither, kCurvesFastNatural};
        return {kLutVivid, kLutVividDither, kCurvesFastVivid};
    }
    // Both table fields name the same table here, so the halftone method does not change the
    // choice.
    if (OneOf(cls, {kClassFine, kClassPhoto, kClassHighest})) {
        // The high-quality classes always diffuse with their own tables.
        if (off) return {kLutPlain, kLutPlain, kCurvesHighNatural};
        if (bNatural) return {kLutNatural, kLutNatural, kCurvesHighNatural};
        return {kLutVivid, kLutVivid, kCurvesHighVivid};
    }
    if (off) return {kLutPlain, kLutPlainDither, kCurvesNormalNatural};
    if (bNatural) return {kLutNatural, kLutNaturalDither, kCurvesNormalNatural};
    return {kLutVivid, kLutVividDither, kCurvesNormalVivid};
}

// Curve point p at the real position t of 0..255, linearly interpolated.
long double CurveAt(const std::uint16_t* points, long double t, bool bSigned) {
    // Offset curves hold negative values as 16-bit two's complement in the unsigned array; the
    // cast brings the sign back before interpolating.
    auto point = [&](int n) -> long double {
        return bSigned ? static_cast<long double>(static_cast<std::int16_t>(points[n]))
                       : static_cast<long double>(points[n]);
    };
    const long double e = std::floor(t);
    const long double phi = t - e;
    const int n = static_cast<int>(e);
    // The last point has no right neighbour, so n = 255 must return here; point(n + 1) would read
    // past the curve.
    if (phi == 0.0L || n == kCurvePoints - 1) return point(n);
    return (1.0L - phi) * point(n) + phi * point(n + 1);
}

// Expands one 256-point curve to 1024 entries on the 10-bit scale.
template <typename T>
void ExpandCurve(const std::uint16_t* points, T* dst, bool bSigned) {
    for (int i = 0; i < kExpandedSize; ++i) {
        // Entry 0 maps to point 0, entry 341 to point 85 and entry 1023 to point 255, so both ends
        // of the curve are met exactly.
        const long double t = static_cast<long double>(i) * 255.0L / 1023.0L;
        const long double v = CurveAt(points, t, bSigned) * 1023.0L / 65535.0L;
        // Truncation goes towards zero for either sign: an offset of -100 scales to about -1.56
        // and is stored as -1.
        dst[i] = static_cast<T>(std::trunc(v));
    }
}

// Expands one curve through its memo: a curve whose points have not changed
// since the last expansion is copied from there instead of expanded again.
template <typename T>
void ExpandThrough(CurveMemo<T>* memo, const std::uint16_t* points, T* dst, bool bSigned) {
    if (memo == nullptr) {
        ExpandCurve(points, dst, bSigned);
        return;
    }
    if (!memo->bValid || !std::equal(memo->aPoints.begin(), memo->aPoints.end(), points)) {
        std::copy_n(points, kCurvePoints, memo->aPoints.begin());
        ExpandCurve(points, memo->aCurve.data(), bSigned);
        memo->bValid = true;
    }
    std::copy(memo->aCurve.begin(), memo->aCurve.end(), dst);
}

std::uint8_t Limit(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

int RenderingForDocument(const EngineContext* ctx) {
    switch (ctx->nDocumentType) {
        case kDocumentGraphics:
            return kRenderVivid;
        case kDocumentPhoto:
            return kRenderNatural;
        default:
            return ctx->bNaturalColor != 0 ? kRenderNatural : kRenderVivid;
    }
}

// Has to run before ConvertPixel and the ink stages, which read the table pointers, ink limit and
// adjustment tables set here.
void PrepareColor(EngineContext* ctx) {
    SetupColorTables(ctx, RenderingForDocument(ctx));
    BuildAdjustTables(ctx);
}

const std::uint16_t* SetupColorTables(EngineContext* ctx, int nRendering) {
    // The tags come first, since ReadProfileTables looks up nLutTag and nCurveTag.
    SelectProfileTags(ctx, nRendering);
    auto* buffer = reinterpret_cast<std::uint16_t*>(ctx->pProfileBuffer);
    // The reader writes through pCurveSet and pProfileLut, so both must point into the buffer
    // before the load.
    ctx->pCurveSet = buffer;
    ctx->pProfileLut = buffer + kProfileLutStart;
    ctx->pColorLut = ctx->pProfileLut;
    // A failed read may leave the buffer partly filled. The fallback then redirects pColorLut and
    // replaces the whole curve set and the ink limit, so no partial data is used.
    if (LoadColorProfile(ctx, ProfileIndexForMedia(ctx)) == 0) SelectBuiltinTables(ctx, nRendering);

    // Three views of one area: ink curves from entry 0, signed offsets from 4096, the gray curve
    // from 8192. ExpandCurves writes through them, so they are set before it is called.
    ctx->pInkCurves = ctx->pCurveArea + kAreaInkStart;
    ctx->pKOffsets = reinterpret_cast<std::int16_t*>(ctx->pCurveArea + kAreaOffsetStart);
    ctx->pGrayCurve = ctx->pCurveArea + kAreaGrayStart;
    ExpandCurves(ctx);
    return ctx->pColorLut;
}

void SelectBuiltinTables(EngineContext* ctx, int nRendering) {
    const BuiltinChoice choice =
        ChooseBuiltin(ctx->wPrintMode, MatchingOff(ctx), nRendering == kRenderNatural);
    const bool ditherTables =
        ctx->pHalftoneMethod != nullptr && ctx->pHalftoneMethod->bDitherColourTables;
    const BuiltinLut lut = ditherTables ? choice.nDitherLut : choice.nLut;
    ctx->pColorLut = kBuiltinColorTables[lut];
    // The curve set is copied into the profile buffer's curve part, so that
    // pCurveSet always addresses writable memory the next profile read fills.
    std::memcpy(ctx->pCurveSet, kBuiltinCurveSets[choice.nCurves], sizeof(kBuiltinCurveSets[0]));
    ctx->wInkLimit = BuiltinInkLimit(ctx->wPrintMode);
}

void ExpandCurves(EngineContext* ctx) {
    const std::uint16_t* set = ctx->pCurveSet;
    const bool blackOnly = ctx->nColorMode != kColorModeColor && !IsMonoFourInks(ctx->wPrintMode);
    if (!blackOnly) {
        for (int ink = 0; ink < 4; ++ink) {
            const std::size_t point = static_cast<std::size_t>(ink) * kCurvePoints;
            const std::size_t entry = static_cast<std::size_t>(ink) * kExpandedSize;
            CurveMemos* memos = ctx->pCurveMemos;
            ExpandThrough(memos != nullptr ? &memos->aInk[ink] : nullptr,
                          set + kCurveInkStart + point, ctx->pInkCurves + entry, false);
            ExpandThrough(memos != nullptr ? &memos->aOffset[ink] : nullptr,
                          set + kCurveOffsetStart + point, ctx->pKOffsets + entry, true);
        }
    }
    for (int i = 0; i < kCurvePoints; ++i) {
        ctx->pGrayCurve[i] =
            static_cast<std::uint16_t>(std::uint32_t{set[kCurveGrayStart + i]} * 1023 / 65535);
    }
}

// Brightness and contrast are built first, because the key and gray tables are composed from them.
void BuildAdjustTables(EngineContext* ctx) {
    std::uint8_t* tables = ctx->pAdjustTables;
    std::uint8_t* bright = tables + kAdjustBrightness * kAdjustSize;
    std::uint8_t* contrast = tables + kAdjustContrast * kAdjustSize;
    for (int i = 0; i < kAdjustSize; ++i) {
        // A shift equal for all inputs: nBrightness 64 adds 127, so 100 becomes 227 and 200 is
        // held at 255.
        bright[i] = Limit(i + 255 * ctx->nBrightness / 128);
        // Spreads values around 128, which stays fixed: with nContrast 64, 192 becomes 224 and 64
        // becomes 32.
        contrast[i] = Limit(i + (i - 128) * ctx->nContrast / 128);
    }
    const int keys[3] = {ctx->nRedKey, ctx->nGreenKey, ctx->nBlueKey};
    for (int channel = 0; channel < 3; ++channel) {
        std::uint8_t* key = tables + (kAdjustRed + channel) * kAdjustSize;
        // The key scales the brightened value in proportion, then contrast follows: 200 with key
        // 32 gives 250. Limit keeps the index inside the 256-byte contrast table.
        for (int i = 0; i < kAdjustSize; ++i)
            key[i] = contrast[Limit(bright[i] + bright[i] * keys[channel] / 128)];
    }
    std::uint8_t* gray = tables + kAdjustGray * kAdjustSize;
    // No colour key enters here, and the brightened value is already a byte, so it can index the
    // contrast table directly.
    for (int i = 0; i < kAdjustSize; ++i) gray[i] = contrast[bright[i]];
}

}  // namespace qn
