// Halftone selection: which method a band uses, the multi-level bit of the
// print mode, and (until the page's first dot) the mode row and the seeding
// of the error lines. Once a band has printed a dot the row and the error
// lines stay, so the diffusion runs on across band boundaries.
#include "engine/halftone/HalftoneMode.h"

#include <cstddef>
#include <cstdint>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/SeedTables.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

constexpr std::uint16_t kModeLowMask = 0x0FFF;
constexpr std::uint16_t kModeMonoBits = kModeMono | kModeMonoFourInks;  // 0x5000
constexpr std::uint16_t kDitherKeyMask = 0x0F0F;
constexpr std::uint16_t kDiffusionKeyMask = 0x2F0F;
constexpr std::uint32_t kCoatedMediaStep = 32;
constexpr std::uint32_t kEnvelopeStep = 16;

enum MediaType : std::int16_t {
    kMediaPlain = 0,
    kMediaInkjet = 1,
    kMediaType2 = 2,
    kMediaGlossy = 3,
    kMediaType8 = 8,
    kMediaQuarnelGlossy = 9,
    kMediaType10 = 10,
    kMediaType11 = 11,
    kMediaType12 = 12,
};

// The method the document asks for; anything unknown keeps what the page
// has decided, or diffusion.
std::uint8_t MethodOfDocument(const EngineContext* ctx) {
    switch (ctx->nDocumentType) {
        case 1:
            return kMethodDither;
        case 2:
            return kMethodDiffusion;
        case 3:
            return ctx->nHalftone == 1 ? kMethodDither : kMethodDiffusion;
        default:
            return ctx->nHalftoneMethod == kMethodDither ? kMethodDither : kMethodDiffusion;
    }
}

// Fine classes, four-ink mono and media that bleed under a coarse dither
// are always diffused.
bool DiffusionIsForced(const EngineContext* ctx) {
    const bool slowMedia = ctx->nMediaType == kMediaPlain || ctx->nMediaType == kMediaType12;
    return (ctx->wPrintMode & kModeLowMask) > 0x4FF ||
           (ctx->wPrintMode & kModeMonoBits) == kModeMonoBits || ctx->nMediaType == kMediaType8 ||
           (slowMedia && ctx->bSlowDrying == 1);
}

bool PermitsMultiLevel(std::uint16_t mode) {
    const std::uint16_t cls = mode & kModeClassMask;
    return cls == 0x200 || cls == 0x300 || cls == 0x600 || cls == 0x700 || (mode & 0x505) == 0x500;
}

bool IsEnvelopeSize(std::uint16_t paper) {
    switch (paper) {
        case 20:
        case 27:
        case 28:
        case 30:
        case 34:
        case 37:
        case 73:
        case 91:
            return true;
        default:
            return false;
    }
}

std::uint32_t MediaAdjustment(const EngineContext* ctx) {
    switch (ctx->nMediaType) {
        case kMediaQuarnelGlossy:
        case kMediaType11:
            return kCoatedMediaStep;
        case kMediaInkjet:
        case kMediaType2:
        case kMediaGlossy:
        case kMediaType10:
            return (ctx->wPrintMode & kModeClassMask) == 0x500 ? kCoatedMediaStep : 0;
        case kMediaPlain:
            return IsEnvelopeSize(ctx->wPaperSize) ? kEnvelopeStep : 0;
        default:
            return 0;
    }
}

int InkModeOf(const EngineContext* ctx) {
    if (ctx->nColorMode == kColorModeColor) return kInkModeColor;
    return (ctx->wPrintMode & kModeMonoBits) == kModeMonoBits ? kInkModeGray4 : kInkModeBlackOnly;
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

}  // namespace

std::uint32_t DiffusionKey(const EngineContext* ctx) {
    return (ctx->wPrintMode & kDiffusionKeyMask) + MediaAdjustment(ctx);
}

void LoadModeRow(EngineContext* ctx) {
    if (ctx->nHalftoneMethod == kMethodDither)
        LoadDitherRow(ctx);
    else
        LoadDiffusionRow(ctx);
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

void SelectHalftoneMode(EngineContext* ctx, const BandInfo* band) {
    ctx->nHalftoneMethod = DiffusionIsForced(ctx) ? kMethodDiffusion : MethodOfDocument(ctx);

    ctx->wPrintMode = static_cast<std::uint16_t>(ctx->wPrintMode & ~kModeMultiLevel);
    if (ctx->nHalftoneMethod == kMethodDiffusion && ctx->bMultiLevel == 1 &&
        PermitsMultiLevel(ctx->wPrintMode))
        ctx->wPrintMode = static_cast<std::uint16_t>(ctx->wPrintMode | kModeMultiLevel);

    // After the page's first dot the row and the error lines carry on.
    if (ctx->wInkOnPage != 0) return;
    LoadModeRow(ctx);
    const int width = band->nWidth * HorizontalRepeat(ctx->wPrintMode);
    if (ctx->nHalftoneMethod == kMethodDiffusion) SeedErrorLines(ctx, width);
}

}  // namespace qn
