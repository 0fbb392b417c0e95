// The IPP media entries, made once from the family's papers.
#include "printer-app/MediaTable.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "family/FamilyLookups.h"

namespace qn::papp {

namespace {

constexpr double kHundredthsPerPoint = 2540.0 / 72.0;
constexpr double kHundredthsPerDot = 2540.0 / 600.0;  // a 600-dpi dot
constexpr int kSizeTolerance = 100;                   // 1 mm

// A margin as IPP states it: rounded up, so that whatever a client places
// inside the margins lies inside the printable area.
int MarginOf(double hundredths) {
    return hundredths <= 0 ? 0 : static_cast<int>(std::ceil(hundredths - 1e-9));
}

const family::Paper* BorderlessTwinOf(const family::Paper& bordered) {
    for (const family::Paper* paper : family::kOfferedPapers) {
        if (family::BorderedTwin(*paper) == &bordered) return paper;
    }
    return nullptr;
}

std::vector<MediaEntry> MakeEntries() {
    std::vector<MediaEntry> entries;
    for (const family::Paper* paper : family::kOfferedPapers) {
        if (family::IsBorderless(*paper)) continue;
        pwg_media_t* size = pwgMediaForPWG(paper->pszPwgName);
        if (size == nullptr) continue;  // a family rule keeps every name readable
        MediaEntry entry{paper, paper->pszPwgName, size->width, size->length, {}, false};
        const double left = family::kMarginLeftPt * kHundredthsPerPoint;
        const double top = family::kMarginTopPt * kHundredthsPerPoint;
        entry.margins.nLeft = MarginOf(left);
        entry.margins.nTop = MarginOf(top);
        entry.margins.nRight =
            MarginOf(size->width - left - family::PrintableWidthDots(*paper) * kHundredthsPerDot);
        entry.margins.nBottom =
            MarginOf(size->length - top - family::PrintableHeightDots(*paper) * kHundredthsPerDot);
        entries.push_back(entry);
        if (const family::Paper* twin = BorderlessTwinOf(*paper)) {
            entries.push_back({twin, paper->pszPwgName, size->width, size->length, {}, true});
        }
    }
    return entries;
}

const std::vector<MediaEntry>& Entries() {
    static const std::vector<MediaEntry> entries = MakeEntries();
    return entries;
}

}  // namespace

std::span<const MediaEntry> MediaEntries() {
    return Entries();
}

const MediaEntry* FindMedia(const std::string& pwgName) {
    for (const MediaEntry& entry : Entries()) {
        if (!entry.bBorderless && pwgName == entry.pszPwgName) return &entry;
    }
    return nullptr;
}

const MediaEntry* MatchMedia(const std::string& pwgName, int nWidth, int nLength,
                             const MediaMargins& margins) {
    const MediaEntry* bordered = FindMedia(pwgName);
    if (bordered == nullptr) {
        for (const MediaEntry& entry : Entries()) {
            if (!entry.bBorderless && std::abs(entry.nWidth - nWidth) <= kSizeTolerance &&
                std::abs(entry.nLength - nLength) <= kSizeTolerance) {
                bordered = &entry;
                break;
            }
        }
    }
    if (bordered == nullptr || !margins.IsZero()) return bordered;
    const MediaEntry* twin = bordered + 1;
    const bool hasTwin = twin < Entries().data() + Entries().size() && twin->bBorderless &&
                         twin->pszPwgName == bordered->pszPwgName;
    return hasTwin ? twin : bordered;
}

MediaMargins LargestMargins() {
    MediaMargins largest;
    for (const MediaEntry& entry : Entries()) {
        largest.nLeft = std::max(largest.nLeft, entry.margins.nLeft);
        largest.nRight = std::max(largest.nRight, entry.margins.nRight);
        largest.nTop = std::max(largest.nTop, entry.margins.nTop);
        largest.nBottom = std::max(largest.nBottom, entry.margins.nBottom);
    }
    return largest;
}

}  // namespace qn::papp
