// The codes of a job that every stage of the engine reads, with their names
// and the rules that several stages share: the print-mode code wPrintMode,
// the media type code, the paper sizes with a layout of their own, the
// raster-method key and the halftone method. The stages, tools and tests
// spell each rule once, here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "family/FamilyLookups.h"

namespace qn {

// True when `value` is one of `values` (the code lists of the rules below and
// of the stages' tables).
constexpr bool OneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// ---------------------------------------------------------------------------
// The print-mode code wPrintMode: a class (0x0F00) and a variant in the low
// byte, which together name the base mode (0x0FFF), and flag bits above.

inline constexpr std::uint16_t kModeBaseMask = 0x0FFF;
inline constexpr std::uint16_t kModeClassMask = 0x0F00;
inline constexpr std::uint16_t kModeMono = 0x1000;          // mono
inline constexpr std::uint16_t kModeMultiLevel = 0x2000;    // two-bit dots
inline constexpr std::uint16_t kModeMonoFourInks = 0x4000;  // mono printed with all four inks
inline constexpr std::uint16_t kModeInkMask = kModeMono | kModeMonoFourInks;  // 0x5000
inline constexpr std::uint16_t kModeRotated = 0x8000;

// Classes: 150 dpi, 300 dpi, then the four 600-dpi classes.
inline constexpr std::uint16_t kClassDraft = 0x100;
inline constexpr std::uint16_t kClassFast = 0x200;
inline constexpr std::uint16_t kClassNormal = 0x300;
inline constexpr std::uint16_t kClassFine = 0x500;
inline constexpr std::uint16_t kClassPhoto = 0x600;
inline constexpr std::uint16_t kClassHighest = 0x700;

// The base mode of each resolution (Draft .. Highest), the family table's
// qualities; transparencies add the variant bit kModeTransparency at Normal
// and Fine.
inline constexpr std::uint16_t kModeDraft = family::FindQuality("Draft")->wBaseMode;
inline constexpr std::uint16_t kModeFast = family::FindQuality("Fast")->wBaseMode;
inline constexpr std::uint16_t kModeNormal = family::FindQuality("Normal")->wBaseMode;
inline constexpr std::uint16_t kModeFine = family::FindQuality("Fine")->wBaseMode;
inline constexpr std::uint16_t kModePhoto = family::FindQuality("Photo")->wBaseMode;
inline constexpr std::uint16_t kModeHighest = family::FindQuality("Highest")->wBaseMode;
inline constexpr std::uint16_t kModeTransparency = 0x10;

// Dots per inch of the mode's class.
constexpr int ClassDpi(std::uint16_t wPrintMode) {
    const std::uint16_t wClass = static_cast<std::uint16_t>(wPrintMode & kModeClassMask);
    return wClass == kClassDraft ? 150 : wClass == kClassFast ? 300 : 600;
}

constexpr std::uint16_t BaseMode(std::uint16_t wPrintMode) {
    return static_cast<std::uint16_t>(wPrintMode & kModeBaseMask);
}
constexpr std::uint16_t ModeClass(std::uint16_t wPrintMode) {
    return static_cast<std::uint16_t>(wPrintMode & kModeClassMask);
}

// The fine classes (Fine, Photo, Highest): always diffused, no ordered dither.
constexpr bool IsFineClass(std::uint16_t wPrintMode) {
    return ModeClass(wPrintMode) >= kClassFine;
}

// Black ink alone (mono without the four-ink bit); every other mode prints
// the rows C, M, Y and K of each line.
constexpr bool IsBlackOnly(std::uint16_t wPrintMode) {
    return (wPrintMode & kModeInkMask) == kModeMono;
}
constexpr bool HasFourInks(std::uint16_t wPrintMode) {
    return !IsBlackOnly(wPrintMode);
}

// Mono printed with all four inks driven by the gray value.
constexpr bool IsMonoFourInks(std::uint16_t wPrintMode) {
    return (wPrintMode & kModeInkMask) == kModeInkMask;
}

constexpr bool HasTwoBitDots(std::uint16_t wPrintMode) {
    return (wPrintMode & kModeMultiLevel) != 0;
}

// The modes that may print two-bit dots: classes Fast, Normal, Photo and
// Highest, and Fine apart from its variants 0x505, 0x515 and 0x525.
constexpr bool PermitsMultiLevel(std::uint16_t wPrintMode) {
    return OneOf(ModeClass(wPrintMode), {kClassFast, kClassNormal, kClassPhoto, kClassHighest}) ||
           (wPrintMode & 0x0505) == kClassFine;
}

// The 600-dpi fine modes print two output lines per source line at twice the
// width: their line stores are 1173440 bytes, their ink planes 3088 bytes and
// their chunks 4 source lines, so that 8 output lines fill the halftone area.
constexpr bool HasDoubledOutputLines(std::uint16_t wPrintMode) {
    return OneOf(BaseMode(wPrintMode), {0x500, 0x505, 0x510, 0x515, 0x520, 0x525, 0x600, 0x610,
                                        0x620, 0x700, 0x710, 0x720});
}

constexpr int OutputLinesPerSourceLine(std::uint16_t wPrintMode) {
    return HasDoubledOutputLines(wPrintMode) ? 2 : 1;
}

// Output pixels per input pixel across a line.
constexpr int HorizontalRepeat(std::uint16_t wPrintMode) {
    const std::uint16_t wMode = BaseMode(wPrintMode);
    if (wMode == kModeDraft) return 4;
    if (wMode == kModeFast || wMode == 0x215 || HasDoubledOutputLines(wMode)) return 2;
    return 1;
}

// F: bytes of one ink row per 8 source pixels at one bit per dot (twice that
// with two-bit dots).
constexpr int RowFactor(std::uint16_t wPrintMode) {
    const std::uint16_t wMode = BaseMode(wPrintMode);
    if (OneOf(wMode, {0x107, 0x505, 0x515, 0x525})) return 4;
    if (wMode == 0x106) return 3;
    if (OneOf(wMode,
              {0x105, 0x205, 0x215, 0x500, 0x510, 0x520, 0x600, 0x610, 0x620, 0x700, 0x710, 0x720}))
        return 2;
    return 1;
}

static_assert(HorizontalRepeat(0x2107) == 4 && HorizontalRepeat(0x2215) == 2 &&
              HorizontalRepeat(0x2300) == 1 && HorizontalRepeat(0x1720) == 2);
static_assert(HasDoubledOutputLines(0x2525) && !HasDoubledOutputLines(0x2300));
static_assert(RowFactor(kModeDraft) == 4 && RowFactor(0x1525) == 4 && RowFactor(kModeNormal) == 1);
static_assert(IsBlackOnly(0x1300) && !IsBlackOnly(0x5300) && !IsBlackOnly(0x2300));
static_assert(PermitsMultiLevel(0x510) && !PermitsMultiLevel(0x515) && !PermitsMultiLevel(0x107));

// ---------------------------------------------------------------------------
// Media type codes (EngineContext::nMediaType), the codes of the family
// table's media types. The media settings give 0, 1, 3, 4, 9, 12 and 13; the
// stages' tables also know the codes of other media of the family (2, 5, 7,
// 8, 10, 11).

inline constexpr int kMediaPlain = family::FindOfferedMedia("Plain")->nTypeCode;
inline constexpr int kMediaInkjet = family::FindOfferedMedia("Inkjet")->nTypeCode;
inline constexpr int kMediaGlossy = family::FindOfferedMedia("Glossy")->nTypeCode;
inline constexpr int kMediaTransparency = family::FindOfferedMedia("Transparencies")->nTypeCode;
inline constexpr int kMediaQuarnelGlossy = family::FindOfferedMedia("QuarnelGlossy")->nTypeCode;
// Plain paper with slow drying: no setting names it.
inline constexpr int kMediaPlainSlowDrying = 8;

// Transparencies and the other film medium.
constexpr bool IsFilmMedia(int nMediaType) {
    return nMediaType == kMediaTransparency || nMediaType == 5;
}

// With slow drying on, plain paper and media type 12 are treated as slow-drying
// plain paper.
constexpr int MediaTypeWithSlowDrying(int nMediaType, std::uint32_t bSlowDrying) {
    return OneOf(nMediaType, {kMediaPlain, 12}) && bSlowDrying == 1 ? kMediaPlainSlowDrying
                                                                    : nMediaType;
}

// ---------------------------------------------------------------------------
// Printer paper-size codes (EngineContext::wPaperSize; the named sizes are in
// PaperSizeTable).

inline constexpr int kPaperLetter = family::FindPaperByName("Letter")->wCode;
inline constexpr int kPaperA4 = family::FindPaperByName("A4")->wCode;
inline constexpr int kUserPaperSize = 256;  // a paper the printer knows neither by name nor size

// The papers printed on plain paper with the envelope layout: the envelopes
// (Com-10, DL, C5, Monarch, JE4 ...) and B5, as the family table marks their
// codes.
constexpr bool TakesEnvelopeLayout(int nPaperSize) {
    return family::TakesEnvelopeLayout(nPaperSize);
}

// ---------------------------------------------------------------------------
// Raster-method keys (EngineContext::nRasterMethod): which pass layout of the
// raster-method table a page uses. The table is keyed by the key's low seven
// bits; the envelope layouts emit their open blocks in a final order.

inline constexpr std::uint8_t kRasterPlain = 0;
inline constexpr std::uint8_t kRasterTransparency = 4;
inline constexpr std::uint8_t kRasterEnvelope = 0x10;
inline constexpr std::uint8_t kRasterBorderless = 0x80;
inline constexpr std::uint8_t kRasterKeyMask = 0x7F;

// ---------------------------------------------------------------------------
// Halftone methods (EngineContext::nHalftoneMethod; 0 while undecided) and
// colour modes (EngineContext::nColorMode).

inline constexpr std::uint8_t kMethodDither = 1;
inline constexpr std::uint8_t kMethodDiffusion = 2;

// Document types (EngineContext::nDocumentType). The resource file and the
// print settings carry the same three choices as the document kinds 4 Photo,
// 8 Graphics and 12 Custom (PrintSettings.h, kDocKind*).
inline constexpr std::uint8_t kDocumentGraphics = 1;
inline constexpr std::uint8_t kDocumentPhoto = 2;
inline constexpr std::uint8_t kDocumentCustom = 3;

// The HalfTone choice that counts under Custom (EngineContext::nHalftone).
// The resource file numbers the same choice the other way round and from 0:
// "Diffusion" is 1 and "Dither" 0 there (the kDocDiffusion bit of the print
// settings carries it over).
inline constexpr std::uint8_t kHalftoneChoiceDither = 1;
inline constexpr std::uint8_t kHalftoneChoiceDiffusion = 2;

inline constexpr std::int16_t kColorModeMono = 1;
inline constexpr std::int16_t kColorModeColor = 2;

}  // namespace qn
