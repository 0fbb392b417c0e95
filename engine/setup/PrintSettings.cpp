// Builds the print-settings record and the page geometry of the page state
// from the job record and the current setting values.
#include "engine/setup/PrintSettings.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintModeTraits.h"
#include "src_header/qnfiletool.h"

namespace qn {

namespace {

// The result may be handed on unchecked, because Is takes null as no match.
const char* SettingName(const char* pszKey) {
    return GetParamValueName(pszKey, GetRcInfo());
}

// The comparison is exact and case-sensitive. A null name matches nothing, so a setting without a
// value falls through to the default of whichever test uses it.
bool Is(const char* pszName, const char* pszWanted) {
    return pszName != nullptr && std::strcmp(pszName, pszWanted) == 0;
}

std::uint16_t SetBit(std::uint16_t flags, std::uint16_t bit, bool on) {
    return static_cast<std::uint16_t>(on ? (flags | bit) : (flags & ~bit));
}

// Points to 1/120 inch, truncating.
std::int16_t PointsTo120(std::int16_t pt) {
    // The product is formed in int, so it does not overflow 16 bits: 595 pt gives 71400 / 72 =
    // 991, the A4 width in PaperSizeTable.
    return static_cast<std::int16_t>(pt * 120 / 72);
}

// Masking keeps the two's complement byte of a negative value: low -10 and high 5 pack to 0x05F6.
std::uint16_t LowBytes(int low, int high) {
    return static_cast<std::uint16_t>((low & 0xFF) | ((high & 0xFF) << 8));
}

// Margins and print edges stay in points while the paper size is converted, so the record mixes
// two units.
void SetGeometry(const JobInfo* job, PrintSettings* s, PageState* ps) {
    s->wMarginTop = job->nMarginTopPt;
    s->wMarginLeft = job->nMarginLeftPt;
    s->wPaperHeight = PointsTo120(job->nPaperHeightPt);
    s->wPaperWidth = PointsTo120(job->nPaperWidthPt);
    s->wUnit = 72;
    s->wPrintRight = job->nPrintRightPt;
    s->wPrintBottom = job->nPrintBottomPt;
    ps->wPaperWidth120 = s->wPaperWidth;
    ps->wPaperHeight120 = s->wPaperHeight;
    ps->wLineBytes = static_cast<std::int16_t>(job->nLineBytes);
    ps->wBandHeight = kBandLines;

    const int height = job->nImageHeight;
    // Rounds up, so a partial band counts: 1200 lines give 1711 / 512 = 3 bands, the last with
    // 1200 - 1024 = 176 lines. An exact 1024 gives 2 bands and a full last one of 512.
    const int bands = (height + kBandLines - 1) / kBandLines;
    ps->wBandCount = static_cast<std::int16_t>(bands);
    ps->wLastBandHeight = static_cast<std::int16_t>(height - kBandLines * (bands - 1));
}

// Any other name, null included, counts as Photo, so the kind field is never 0.
std::uint16_t DocumentKind(const char* pszName) {
    if (Is(pszName, "Graphics")) return kDocKindGraphics;
    if (Is(pszName, "Custom")) return kDocKindCustom;
    return kDocKindPhoto;
}

// Defaults differ by setting: bidirectional printing and diffusion stay on unless "OFF" or
// "Dither" is given, while mirror, slow drying and colour enhancement need an exact "ON".
std::uint16_t DocumentFlags() {
    std::uint16_t flags = DocumentKind(SettingName("Document"));
    flags = SetBit(flags, kDocBiDirection, !Is(SettingName("BiDirPrint"), "OFF"));
    flags = SetBit(flags, kDocMirror, Is(SettingName("MirrorPrint"), "ON"));
    flags = SetBit(flags, kDocSlowDrying, Is(SettingName("SlowDrying"), "ON"));
    const char* match = SettingName("ColorMatch");
    if (Is(match, "Vivid")) {
        flags = SetBit(flags, kDocVivid, true);
        flags = SetBit(flags, kDocNoColorMatch, false);
    } else if (Is(match, "None")) {
        // kDocVivid needs no clearing here, as flags began with the kind bits alone; the two
        // colour-match bits are never set together.
        flags = SetBit(flags, kDocNoColorMatch, true);
    } else {
        flags = SetBit(flags, kDocVivid, false);
        flags = SetBit(flags, kDocNoColorMatch, false);
    }
    flags = SetBit(flags, kDocDiffusion, !Is(SettingName("HalfTone"), "Dither"));
    flags = SetBit(flags, kDocColorEnhance, Is(SettingName("ColorEnhance"), "ON"));
    return flags;
}

// Brightness, contrast and the colour keys travel as signed bytes; a mono
// job inverts the brightness because it acts on the black amount.
void SetAdjustments(const JobInfo* job, PrintSettings* s, bool bMono) {
    // Without colour enhancement the job's adjustments are ignored and zeros stored, but the blue
    // key word keeps its 0x02 high byte as in the other case.
    if (!(s->wDocFlags & kDocColorEnhance)) {
        s->wBrightContrast = 0;
        s->wRedGreen = 0;
        s->wBlueKey = 0x0200;
        return;
    }
    const int brightness = bMono ? -job->nBrightness : job->nBrightness;
    s->wBrightContrast = LowBytes(brightness, job->nContrast);
    s->wRedGreen = LowBytes(job->nRedKey, job->nGreenKey);
    s->wBlueKey = LowBytes(job->nBlueKey, 0x02);
}

}  // namespace

// The position in kNames is the index stored in wResolutionIndex, so the order of the names must
// not change.
int ResolutionIndexFromName(const char* pszName) {
    static constexpr const char* kNames[] = {"Draft", "Fast", "Normal", "Fine", "Photo", "Highest"};
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
        if (Is(pszName, kNames[i])) return i;
    }
    return 2;
}

// A name match wins even when the measured size disagrees; the size is tried only for a null or
// unlisted name.
int FindPaperSizeCode(const char* name, int nHeight120, int nWidth120) {
    if (name != nullptr) {
        for (const PaperSizeRow& row : PaperSizeTable) {
            if (std::strcmp(row.pszName, name) == 0) return row.wCode;
        }
    }
    // The first row with both sides within tolerance wins: 1400 x 990 differs from A4 by 3 and 1,
    // giving code 9. Sides are not swapped, so a rotated sheet does not match that row.
    for (const PaperSizeRow& row : PaperSizeTable) {
        if (std::abs(row.wHeight120 - nHeight120) <= 5 &&
            std::abs(row.wWidth120 - nWidth120) <= 5) {
            return row.wCode;
        }
    }
    return kUserPaperSize;
}

// The order matters: SetGeometry stores the paper size that FindPaperSizeCode reads, and wColor
// and wDocFlags must be set before SetAdjustments uses them. The caller must have pointed
// ps->pSettings at a record.
void BuildPrintSettings(const JobInfo* job, PageState* ps) {
    PrintSettings* s = ps->pSettings;
    SetGeometry(job, s, ps);
    s->wMedia = job->nMedia < 0 ? std::int16_t{0} : job->nMedia;
    s->wResolutionIndex =
        static_cast<std::int16_t>(ResolutionIndexFromName(SettingName("RResolution")));

    ps->wColor = Is(SettingName("ColorOrMono"), "Mono") ? std::int16_t{0} : std::int16_t{1};
    ps->wInputKind = 1;

    // The paper thickness does not reach the record: the thickness class bits stay 0.
    const char* source = SettingName("PaperSource");
    ps->wPaperSource = Is(source, "Tray1")   ? std::int16_t{1}
                       : Is(source, "Tray2") ? std::int16_t{2}
                                             : std::int16_t{0};

    // The name serves twice: "QnA4_B" sets the borderless bit here and later yields code 9, the
    // same as "A4", so the code alone cannot tell the two apart.
    const char* paper = SettingName("PaperType");
    const bool borderless =
        paper != nullptr && std::strlen(paper) > 1 && std::strstr(paper, "_B") != nullptr;
    s->wMediaFlags = SetBit(kMediaFlagsBase, kMediaBorderless, borderless);

    s->wDocFlags = DocumentFlags();
    s->wPaperSize = static_cast<std::uint16_t>(
        FindPaperSizeCode(paper, ps->wPaperHeight120, ps->wPaperWidth120));
    SetAdjustments(job, s, ps->wColor == 0);
    s->wEngineFlags = kEngineFlags;
}

}  // namespace qn
