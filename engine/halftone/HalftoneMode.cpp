// Halftone selection: which method a band uses, the multi-level bit of the
// print mode, and (until the page's first dot) the mode row and the seeding
// of the error lines. Once a band has printed a dot the row and the error
// lines stay, so the diffusion runs on across band boundaries.
#include "engine/halftone/HalftoneMode.h"

#include <cstddef>
#include <cstdint>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/SeedTables.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

// The mode table keys: class and variant nibble of the print mode, and for
// diffusion the two-bit bit, with a step for coated media and envelopes.
constexpr std::uint16_t kDitherKeyMask = 0x0F0F;
constexpr std::uint16_t kDiffusionKeyMask = 0x2F0F;
constexpr std::uint32_t kCoatedMediaStep = 32;
constexpr std::uint32_t kEnvelopeStep = 16;

// The method the document asks for; anything unknown keeps what the page
// has decided, or diffusion.
std::uint8_t MethodOfDocument(const EngineContext* ctx) {
    switch (ctx->nDocumentType) {
        case kDocumentGraphics:
            return kMethodDither;
        case kDocumentPhoto:
            return kMethodDiffusion;
        case kDocumentCustom:
            return ctx->nHalftone == kHalftoneChoiceDither ? kMethodDither : kMethodDiffusion;
        default:
            return ctx->nHalftoneMethod == kMethodDither ? kMethodDither : kMethodDiffusion;
    }
}

// Fine classes, four-ink mono and media that bleed under a coarse dither
// (slow-drying plain paper) are always diffused.
bool DiffusionIsForced(const EngineContext* ctx) {
    return IsFineClass(ctx->wPrintMode) || IsMonoFourInks(ctx->wPrintMode) ||
           MediaTypeWithSlowDrying(ctx->nMediaType, ctx->bSlowDrying) == kMediaPlainSlowDrying;
}

std::uint32_t MediaAdjustment(const EngineContext* ctx) {
    switch (ctx->nMediaType) {
        case kMediaQuarnelGlossy:
        case 11:
            return kCoatedMediaStep;
        case kMediaInkjet:
        case 2:
        case kMediaGlossy:
        case 10:
            return ModeClass(ctx->wPrintMode) == kClassFine ? kCoatedMediaStep : 0;
        case kMediaPlain:
            return TakesEnvelopeLayout(ctx->wPaperSize) ? kEnvelopeStep : 0;
        default:
            return 0;
    }
}

int InkModeOf(const EngineContext* ctx) {
    if (ctx->nColorMode == kColorModeColor) return kInkModeColor;
    return IsMonoFourInks(ctx->wPrintMode) ? kInkModeGray4 : kInkModeBlackOnly;
}

}  // namespace

std::uint32_t DiffusionKey(const EngineContext* ctx) {
    return (ctx->wPrintMode & kDiffusionKeyMask) + MediaAdjustment(ctx);
}

void LoadDitherRow(EngineContext* ctx) {
    const DitherModeRow* row = FindDitherRow(ctx->wPrintMode & kDitherKeyMask);
    if (row == nullptr) return;  // no dither mode of this class: the last row stays
    ctx->pfnLineKernel = row->pfnKernel;
    ctx->nPlaneStride = row->nPlaneStride;
    ctx->nPixelsPerByte = row->nPixelsPerByte;
    ctx->nBitsPerPixel = row->nBitsPerPixel;
    ctx->nHorizontalRepeat = row->nHorizontalRepeat;
}

void LoadDiffusionRow(EngineContext* ctx) {
    // A media variant without a row of its own (a coated medium at a class
    // that has no coated row) prints with the row of the plain key, which
    // has the output geometry of the print mode.
    const DiffusionModeRow* row = FindDiffusionRow(DiffusionKey(ctx));
    if (row == nullptr) row = FindDiffusionRow(ctx->wPrintMode & kDiffusionKeyMask);
    if (row == nullptr) return;
    ctx->pfnLineKernel = row->pfnKernel;
    ctx->nPlaneStride = row->nPlaneStride;
    ctx->nPixelsPerByte = row->nPixelsPerByte;
    ctx->nBitsPerPixel = row->nBitsPerPixel;
    ctx->nHorizontalRepeat = row->nHorizontalRepeat;
    ctx->pfnQuantizeForward = row->pfnQuantizeForward;
    ctx->pfnQuantizeBackward = row->pfnQuantizeBackward;
    HalftoneState& st = *ctx->pHalftoneState;
    for (std::size_t i = 0; i < st.aInk.size(); ++i) {
        const LevelSet& s = row->aLevel[i];
        InkChannel& ink = st.aInk[i];
        ink.nThreshold3 = s[0];
        ink.nThreshold2 = s[1];
        ink.nThreshold1 = s[2];
        ink.nAmount3 = s[3];
        ink.nAmount2 = s[4];
        ink.nAmount1 = s[5];
        ink.nZeroThreshold = s[6];
        ink.nZeroAmount = s[7];
    }
}

void LoadModeRow(EngineContext* ctx) {
    const HalftoneMethod& method = HalftoneMethodOf(ctx->nHalftoneMethod);
    ctx->pHalftoneMethod = &method;
    method.pfnLoadModeRow(ctx);
    HalftoneState& st = *ctx->pHalftoneState;
    st.pNoise = kNoiseTable.data();
    st.nInkMode = InkModeOf(ctx);
}

void SeedErrorLines(EngineContext* ctx, int nOutputWidth) {
    const int entries = 2 * nOutputWidth + 8;
    for (int i = 0; i < entries; ++i) {
        const std::size_t s = static_cast<std::size_t>(i) % kSeedSize;
        ctx->pErrorLineC[i] = kSeedC[s];
        ctx->pErrorLineM[i] = kSeedM[s];
        ctx->pErrorLineY[i] = kSeedY[s];
        ctx->pErrorLineK[i] = kSeedK[s];
    }
    HalftoneState& st = *ctx->pHalftoneState;
    st.nSlotParity = 0;
    st.nNoiseIndex2 = 0;
}

void DecideHalftoneMethod(EngineContext* ctx) {
    // The band's method, once: every later stage reads the row.
    const HalftoneMethod& method =
        HalftoneMethodOf(DiffusionIsForced(ctx) ? kMethodDiffusion : MethodOfDocument(ctx));
    ctx->nHalftoneMethod = method.nCode;
    ctx->pHalftoneMethod = &method;

    ctx->wPrintMode = static_cast<std::uint16_t>(ctx->wPrintMode & ~kModeMultiLevel);
    if (method.bMultiLevelDots && ctx->bMultiLevel == 1 && PermitsMultiLevel(ctx->wPrintMode))
        ctx->wPrintMode = static_cast<std::uint16_t>(ctx->wPrintMode | kModeMultiLevel);
}

void SelectHalftoneMode(EngineContext* ctx, const BandInfo* band) {
    DecideHalftoneMethod(ctx);
    // After the page's first dot the row and the error lines carry on.
    if (ctx->wInkOnPage != 0) return;
    LoadModeRow(ctx);
    const int width = band->nWidth * HorizontalRepeat(ctx->wPrintMode);
    if (ctx->pHalftoneMethod->bDiffuses) SeedErrorLines(ctx, width);
}

bool MethodDependsOnThePage(const EngineContext* ctx) {
    // Only a document type of none of the three keeps what the page decided.
    return !DiffusionIsForced(ctx) && ctx->nDocumentType != kDocumentGraphics &&
           ctx->nDocumentType != kDocumentPhoto && ctx->nDocumentType != kDocumentCustom;
}

void ResetHalftoneMethod(EngineContext* ctx) {
    ctx->nHalftoneMethod = 0;
    ctx->pHalftoneMethod = nullptr;
}

}  // namespace qn
