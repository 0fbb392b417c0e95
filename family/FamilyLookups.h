// Lookups and derived views of the family table (Family.h): the offered
// papers and media types, borderless twins, printable areas, the printer's
// size search order, and the printer bytes by code. All are constexpr, so
// the tables built from them are constant data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "family/Family.h"

namespace qn::family {

// Text equality that also holds for two null texts.
constexpr bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::string_view(a) == std::string_view(b);
}

// How many rows keep `keep`, and pointers to them in table order.
template <typename Row, std::size_t N, typename Keep>
consteval std::size_t CountRows(const std::array<Row, N>& rows, Keep keep) {
    std::size_t count = 0;
    for (const Row& row : rows) count += keep(row) ? 1 : 0;
    return count;
}
template <std::size_t Count, typename Row, std::size_t N, typename Keep>
consteval std::array<const Row*, Count> SelectRows(const std::array<Row, N>& rows, Keep keep) {
    std::array<const Row*, Count> selected{};
    std::size_t next = 0;
    for (const Row& row : rows)
        if (keep(row)) selected[next++] = &row;
    return selected;
}

// ---------------------------------------------------------------------------
// Models

inline constexpr std::size_t kModelCount = kModels.size();

// The PaperSource values a model offers: the automatic choice and one per
// tray; none for a model with a single tray.
constexpr std::span<const Tray> OfferedTrays(const Model& model) {
    const std::size_t count = model.nTrays > 1 ? std::size_t{model.nTrays} + 1 : 0;
    return std::span<const Tray>(kTrays).first(count);
}

constexpr const Model* FindModelByDirName(std::string_view dirName) {
    for (const Model& model : kModels)
        if (dirName == model.pszDirName) return &model;
    return nullptr;
}

// Whether the model of a directory name offers the PaperSource setting; a
// name that is no model's offers it not.
constexpr bool OffersPaperSource(std::string_view dirName) {
    const Model* model = FindModelByDirName(dirName);
    return model != nullptr && !OfferedTrays(*model).empty();
}

// ---------------------------------------------------------------------------
// Papers

constexpr bool IsOffered(const Paper& paper) {
    return paper.pszLabel != nullptr;
}

// Borderless paper is known by "_B" in its name, wherever it stands.
constexpr bool IsBorderless(const Paper& paper) {
    return std::string_view(paper.pszName).find("_B") != std::string_view::npos;
}

// The bordered paper a borderless one is the twin of: the first offered
// bordered paper with the same code. Null for a bordered paper.
//
// The lookups that find a row go through its index: GCC cannot compare the
// address of a row with null in a constant expression when the sanitizers
// keep null-pointer checks, and the rules of FamilyRules.cpp are such
// expressions.
constexpr int BorderedTwinIndex(const Paper& paper) {
    if (!IsBorderless(paper)) return -1;
    for (std::size_t i = 0; i < kPapers.size(); ++i) {
        const Paper& other = kPapers[i];
        if (other.wCode == paper.wCode && IsOffered(other) && !IsBorderless(other))
            return static_cast<int>(i);
    }
    return -1;
}
constexpr const Paper* BorderedTwin(const Paper& paper) {
    const int i = BorderedTwinIndex(paper);
    return i < 0 ? nullptr : &kPapers[static_cast<std::size_t>(i)];
}

// The printable area in 600-dpi dots (5 dots per 1/120 inch).
constexpr int PrintableWidthDots(const Paper& paper) {
    return paper.wWidth120 * 5 - (IsBorderless(paper) ? 0 : kBorderedTrimDotsX);
}
constexpr int PrintableHeightDots(const Paper& paper) {
    return paper.wHeight120 * 5 - (IsBorderless(paper) ? 0 : kBorderedTrimDotsY);
}

inline constexpr std::size_t kOfferedPaperCount =
    CountRows(kPapers, [](const Paper& paper) { return IsOffered(paper); });
// The PaperType values, in setting order.
inline constexpr auto kOfferedPapers =
    SelectRows<kOfferedPaperCount>(kPapers, [](const Paper& paper) { return IsOffered(paper); });

// The printer's size search: every paper, in the order of its search rank.
consteval std::array<const Paper*, kPapers.size()> SizeSearchOrder() {
    std::array<const Paper*, kPapers.size()> order{};
    for (const Paper& paper : kPapers) {
        if (paper.nSearchRank < 1 || paper.nSearchRank > static_cast<int>(kPapers.size()))
            throw "a paper's search rank lies outside 1 to the number of papers";
        if (order[static_cast<std::size_t>(paper.nSearchRank - 1)] != nullptr)
            throw "two papers have the same search rank";
        order[static_cast<std::size_t>(paper.nSearchRank - 1)] = &paper;
    }
    return order;
}
inline constexpr auto kSizeSearchOrder = SizeSearchOrder();

// The paper a name finds in the size search: the first with that name.
constexpr const Paper* FindPaperByName(std::string_view name) {
    for (const Paper* paper : kSizeSearchOrder)
        if (name == paper->pszName) return paper;
    return nullptr;
}

// The paper a PaperType value name stands for.
constexpr const Paper* FindOfferedPaper(std::string_view name) {
    for (const Paper* paper : kOfferedPapers)
        if (name == paper->pszName) return paper;
    return nullptr;
}

// The first paper with the printer code, in setting order (bordered before
// its twin).
constexpr const Paper* FirstPaperWithCode(std::uint16_t wCode) {
    for (const Paper& paper : kPapers)
        if (paper.wCode == wCode) return &paper;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Printer paper-size codes

constexpr int PaperCodeIndex(int nCode) {
    for (std::size_t i = 0; i < kPaperCodes.size(); ++i)
        if (kPaperCodes[i].wCode == nCode) return static_cast<int>(i);
    return -1;
}
constexpr const PaperCode* FindPaperCode(int nCode) {
    const int i = PaperCodeIndex(nCode);
    return i < 0 ? nullptr : &kPaperCodes[static_cast<std::size_t>(i)];
}

constexpr bool TakesEnvelopeLayout(int nCode) {
    const int i = PaperCodeIndex(nCode);
    return i >= 0 && kPaperCodes[static_cast<std::size_t>(i)].bEnvelopeLayout;
}

// ---------------------------------------------------------------------------
// Media types

constexpr bool IsOffered(const MediaType& media) {
    return media.pszName != nullptr;
}

inline constexpr std::size_t kOfferedMediaCount =
    CountRows(kMediaTypes, [](const MediaType& media) { return IsOffered(media); });
// The Media values, in setting order.
inline constexpr auto kOfferedMedia = SelectRows<kOfferedMediaCount>(
    kMediaTypes, [](const MediaType& media) { return IsOffered(media); });

// The media type a Media value name stands for.
constexpr const MediaType* FindOfferedMedia(std::string_view name) {
    for (const MediaType* media : kOfferedMedia)
        if (name == media->pszName) return media;
    return nullptr;
}

// The media type code that a Media inner number selects.
constexpr std::int16_t MediaTypeOfInner(int nInner) {
    for (const MediaType& media : kMediaTypes)
        if (media.nInner >= 0 && media.nInner == nInner) return media.nTypeCode;
    return kDefaultMediaType;
}

constexpr int MediaTypeIndex(int nTypeCode) {
    for (std::size_t i = 0; i < kMediaTypes.size(); ++i)
        if (kMediaTypes[i].nTypeCode == nTypeCode) return static_cast<int>(i);
    return -1;
}
constexpr const MediaType* FindMediaType(int nTypeCode) {
    const int i = MediaTypeIndex(nTypeCode);
    return i < 0 ? nullptr : &kMediaTypes[static_cast<std::size_t>(i)];
}

// The "N" 05 byte of a media type code.
constexpr std::uint8_t MediaByteOf(int nTypeCode) {
    const int i = MediaTypeIndex(nTypeCode);
    return i < 0 ? kDefaultMediaByte : kMediaTypes[static_cast<std::size_t>(i)].bMediaByte;
}

// ---------------------------------------------------------------------------
// Qualities and number ranges

constexpr const Quality* FindQuality(std::string_view name) {
    for (const Quality& quality : kQualities)
        if (name == quality.pszName) return &quality;
    return nullptr;
}

// Dots per inch of the pages at a quality's inner number (the resolution
// index): 600 for a number no quality has.
constexpr std::int16_t PageDpiOfInner(int nInner) {
    for (const Quality& quality : kQualities)
        if (quality.nInner == nInner) return quality.nPageDpi;
    return 600;
}

constexpr const NumberRange* FindNumberRange(std::string_view key) {
    for (const NumberRange& range : kNumberRanges)
        if (key == range.pszKey) return &range;
    return nullptr;
}

}  // namespace qn::family
