// The engine context of a job: settings, print-mode code, raster-method key
// and page buffering.
#include "engine/setup/EngineSetup.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "engine/setup/EngineContext.h"
#include "engine/setup/MulDiv.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintModeTraits.h"
#include "engine/setup/PrintSettings.h"
#include "family/FamilyLookups.h"

namespace qn {

namespace {

// Single-precision 600/72: margins in points to 600-dpi dots.
constexpr float kDotsPerPoint = 8.333333f;

std::int32_t PointsToDots(int pt) {
    // The cast cuts toward zero after 0.5 is added: 14 points give 117.17 and so 117, while -14
    // gives -116.17 and so -116.
    return static_cast<std::int32_t>(static_cast<float>(pt) * kDotsPerPoint + 0.5f);
}

std::int8_t LowByte(std::uint16_t packed) {
    // The packed bytes are signed: 0xF605 yields 5 here and -10 from HighByte.
    return static_cast<std::int8_t>(packed & 0xFF);
}
std::int8_t HighByte(std::uint16_t packed) {
    return static_cast<std::int8_t>(packed >> 8);
}

std::uint8_t DocumentType(std::uint16_t wDocFlags) {
    switch (wDocFlags & kDocKindMask) {
        case kDocKindGraphics:
            return kDocumentGraphics;
        case kDocKindPhoto:
            return kDocumentPhoto;
        case kDocKindCustom:
            return kDocumentCustom;
        default:
            return 0;
    }
}

void SetColorMatch(EngineContext* ctx, std::uint16_t wDocFlags) {
    // Tested first, so this flag wins when the vivid flag is set as well.
    if (wDocFlags & kDocNoColorMatch) {
        ctx->nColorMatch = 2;  // bNaturalColor keeps its earlier value
        ctx->bColorMatch = 0;
    } else if (wDocFlags & kDocVivid) {
        ctx->nColorMatch = 0;
        ctx->bNaturalColor = 0;
        ctx->bColorMatch = 1;
    } else {
        ctx->nColorMatch = 1;
        ctx->bNaturalColor = 1;
        ctx->bColorMatch = 1;
    }
}

}  // namespace

void BuildEngineContext(PageState* ps) {
    EngineContext* ctx = ps->pContext;
    const PrintSettings* s = ps->pSettings;
    ctx->nColorMode = ps->wColor != 0 ? kColorModeColor : kColorModeMono;
    ctx->nMediaType = family::MediaTypeOfInner(s->wMedia);
    ctx->bSlowDrying = (s->wDocFlags & kDocSlowDrying) ? 1u : 0u;
    ctx->bMirror = (s->wDocFlags & kDocMirror) ? 1u : 0u;
    ctx->nResolution = static_cast<std::uint8_t>(s->wResolutionIndex);
    ctx->wDpi = family::PageDpiOfInner(s->wResolutionIndex);
    ctx->wPaperSize = s->wPaperSize;
    ctx->bBorderless = (s->wMediaFlags & kMediaBorderless) ? 1 : 0;
    ctx->wPaperSource = ps->wPaperSource == 1   ? std::int16_t{1}
                        : ps->wPaperSource == 2 ? std::int16_t{2}
                                                : std::int16_t{7};
    ctx->wPaperWidthMm10 = static_cast<std::int16_t>(MulDiv(ps->wPaperWidth120, 254, 120));
    ctx->wThickness = static_cast<std::int16_t>((s->wMediaFlags >> 1) & 3);
    ctx->nDocumentType = DocumentType(s->wDocFlags);
    ctx->nBrightness = LowByte(s->wBrightContrast);
    ctx->nContrast = HighByte(s->wBrightContrast);
    ctx->nRedKey = LowByte(s->wRedGreen);
    ctx->nGreenKey = HighByte(s->wRedGreen);
    ctx->nBlueKey = LowByte(s->wBlueKey);
    ctx->nHalftone =
        (s->wDocFlags & kDocDiffusion) ? kHalftoneChoiceDiffusion : kHalftoneChoiceDither;
    SetColorMatch(ctx, s->wDocFlags);
    ctx->nCompressMethod = static_cast<std::uint8_t>(((s->wEngineFlags & 0x20) ? 1 : 0) +
                                                     ((s->wEngineFlags & 0x40) ? 2 : 0));
    ctx->bMultiLevel = (s->wEngineFlags & 0xFF) < 0x80 ? 1u : 0u;
    const bool biDir = (s->wDocFlags & kDocBiDirection) && (s->wMediaFlags & 0x38) == 0x38;
    ctx->bBiDirection = biDir ? 1u : 0u;
    ctx->bBiDirection2 = ctx->bBiDirection;

    SetPrintMode(ctx);
    ctx->nRasterMethod = SelectRasterMethod(ctx);

    ctx->nPaperWidth600 = MulDiv(s->wPaperWidth, 600, 120);
    ctx->nPaperHeight600 = MulDiv(s->wPaperHeight, 600, 120);
    ctx->nOffsetY = PointsToDots(-s->wMarginTop);
    ctx->nOffsetX = PointsToDots(-s->wMarginLeft);
    ctx->nPrintRight = PointsToDots(s->wPrintRight);
    ctx->nPrintBottom = PointsToDots(s->wPrintBottom);

    ctx->wBandIndex = 0;
    ctx->pColorLut = nullptr;
    ctx->bBandHasInk = 0;
    ctx->nHalftoneMethod = 0;
    ctx->pHalftoneMethod = nullptr;
}

void SetPrintMode(EngineContext* ctx) {
    static constexpr std::uint16_t kModeByResolution[] = {kModeDraft, kModeFast,  kModeNormal,
                                                          kModeFine,  kModePhoto, kModeHighest};
    std::uint16_t mode = ctx->nResolution < std::size(kModeByResolution)
                             ? kModeByResolution[ctx->nResolution]
                             : kModeNormal;
    const int media = ctx->nMediaType;
    if (ctx->nColorMode != kColorModeColor) {
        mode |= kModeMono;
        // Mono on these media is printed with all four inks.
        if (OneOf(MediaTypeWithSlowDrying(media, ctx->bSlowDrying), {1, 3, 4, 5, 8, 9, 10, 11, 13}))
            mode |= kModeMonoFourInks;
    }
    const bool multiLevelDocument =
        ctx->nDocumentType == kDocumentPhoto ||
        (ctx->nDocumentType == kDocumentCustom && ctx->nHalftone == kHalftoneChoiceDiffusion);
    if (ctx->bMultiLevel == 1 && multiLevelDocument && PermitsMultiLevel(mode))
        mode |= kModeMultiLevel;
    if (IsFilmMedia(media) && OneOf(BaseMode(mode), {kModeNormal, kModeFine}))
        mode |= kModeTransparency;
    ctx->wPrintMode = mode;
}

// The order of the tests is the priority: film comes before the envelope layout, and that before
// borderless. A borderless page in draft mode ends up with the plain key.
std::uint8_t SelectRasterMethod(EngineContext* ctx) {
    const int media = ctx->nMediaType;
    if (IsFilmMedia(media)) return kRasterTransparency;
    if (OneOf(media, {kMediaPlain, kMediaPlainSlowDrying}) && TakesEnvelopeLayout(ctx->wPaperSize))
        return kRasterEnvelope;
    if (ctx->bBorderless == 1 && ModeClass(ctx->wPrintMode) != kClassDraft)
        return kRasterBorderless;
    return kRasterPlain;
}

// Needs wPrintMode and wPaperSize, so it belongs after BuildEngineContext, and before
// AllocatePageBuffer, which allocates only when kOutBuffering is set here.
void ResetOutputState(EngineContext* ctx) {
    ctx->bOutFlags = 0;
    ctx->nTailStart = 0;
    if (ModeClass(ctx->wPrintMode) == kClassDraft &&
        (ctx->wPaperSize == kPaperA4 || ctx->wPaperSize == kPaperLetter)) {
        ctx->bOutFlags = kOutBuffering | kOutFirstPage;
    }
}

}  // namespace qn
