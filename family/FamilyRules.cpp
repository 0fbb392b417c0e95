// The rules every row of the family table keeps, checked when it compiles:
// a row that breaks one stops the build with the rule it breaks.
#include <cstddef>
#include <string_view>

#include "family/FamilyLookups.h"

namespace qn::family {
namespace {

// Model names: the directory name is the display name in lower case, and no
// two models share a name.
consteval bool ModelNamesAreSound() {
    for (std::size_t i = 0; i < kModels.size(); ++i) {
        const std::string_view display = kModels[i].pszDisplayName;
        const std::string_view dir = kModels[i].pszDirName;
        if (display.empty() || display.size() != dir.size()) return false;
        for (std::size_t c = 0; c < display.size(); ++c) {
            const char lower = display[c] >= 'A' && display[c] <= 'Z'
                                   ? static_cast<char>(display[c] - 'A' + 'a')
                                   : display[c];
            if (dir[c] != lower) return false;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (display == kModels[j].pszDisplayName) return false;
    }
    return true;
}
static_assert(ModelNamesAreSound(), "a model's directory name is its display name in lower case");

consteval bool TraysFit() {
    for (const Model& model : kModels)
        if (model.nTrays < 1 || (model.nTrays > 1 && model.nTrays + 1u > kTrays.size()))
            return false;
    for (std::size_t i = 0; i < kTrays.size(); ++i)
        if (kTrays[i].nInner != static_cast<int>(i)) return false;
    return true;
}
static_assert(TraysFit(), "every model has a tray, and a PaperSource row for each of them");

// Papers: a code the printer knows, what the files and dialogs need of an
// offered paper, one row per PaperType value.
consteval bool PapersAreComplete() {
    for (const Paper& paper : kPapers) {
        if (PaperCodeIndex(paper.wCode) < 0 || paper.pszPwgName == nullptr) return false;
        if (IsOffered(paper) && (paper.pszDescription == nullptr || paper.pszPpdKeyword == nullptr))
            return false;
        if (PrintableWidthDots(paper) <= 0 || PrintableHeightDots(paper) <= 0 ||
            PrintableWidthDots(paper) > 32767 || PrintableHeightDots(paper) > 32767)
            return false;
    }
    for (std::size_t i = 0; i < kOfferedPapers.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (SameText(kOfferedPapers[i]->pszName, kOfferedPapers[j]->pszName)) return false;
    return true;
}
static_assert(PapersAreComplete(),
              "every paper has a printer code, a PWG name and a printable area; every offered "
              "paper a unique name, a description and a PPD keyword");

// A borderless paper is the twin of a bordered one: the same code, the same
// PWG name, its PPD keyword with ".Borderless".
consteval bool TwinsMatch() {
    for (const Paper& paper : kPapers) {
        if (!IsBorderless(paper)) continue;
        const int twinIndex = BorderedTwinIndex(paper);
        if (!IsOffered(paper) || twinIndex < 0) return false;
        const Paper* twin = &kPapers[static_cast<std::size_t>(twinIndex)];
        if (!SameText(paper.pszPwgName, twin->pszPwgName)) return false;
        const std::string_view keyword = paper.pszPpdKeyword;
        const std::string_view twinKeyword = twin->pszPpdKeyword;
        if (keyword.substr(0, twinKeyword.size()) != twinKeyword ||
            keyword.substr(twinKeyword.size()) != ".Borderless")
            return false;
    }
    return true;
}
static_assert(TwinsMatch(),
              "a borderless paper has an offered bordered twin with its code and PWG name, and "
              "the twin's PPD keyword with \".Borderless\"");

// Media types: one row per code and per inner number; an offered one has
// every name.
consteval bool MediaTypesAreSound() {
    for (std::size_t i = 0; i < kMediaTypes.size(); ++i) {
        const MediaType& media = kMediaTypes[i];
        if (IsOffered(media) && (media.nInner < 0 || media.pszLabel == nullptr ||
                                 media.pszDialogLabel == nullptr || media.pszIppType == nullptr))
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kMediaTypes[j].nTypeCode == media.nTypeCode) return false;
            if (media.nInner >= 0 && kMediaTypes[j].nInner == media.nInner) return false;
        }
    }
    return true;
}
static_assert(MediaTypesAreSound(),
              "one row per media type code and inner number; offered ones fully named");

// Qualities: the inner number is the position; pages at 600 dpi or a whole
// fraction of it.
consteval bool QualitiesAreSound() {
    for (std::size_t i = 0; i < kQualities.size(); ++i) {
        const Quality& quality = kQualities[i];
        if (quality.nInner != static_cast<int>(i) || quality.nPageDpi <= 0 ||
            600 % quality.nPageDpi != 0 || quality.nPasses < 1)
            return false;
    }
    return true;
}
static_assert(QualitiesAreSound(), "a quality's inner number is its position");

consteval bool RangesAreSound() {
    for (std::size_t i = 0; i < kNumberRanges.size(); ++i) {
        if (kNumberRanges[i].nMin > kNumberRanges[i].nMax) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (SameText(kNumberRanges[i].pszKey, kNumberRanges[j].pszKey)) return false;
    }
    return true;
}
static_assert(RangesAreSound(), "one range per key, its lower bound not above its upper");

}  // namespace
}  // namespace qn::family
