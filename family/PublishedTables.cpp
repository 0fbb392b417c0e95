// The family's tables as the printer's documentation publishes them, held
// against the family table when it compiles. Published rows keep their
// numbers and their order; rows added to the family come after them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "family/FamilyLookups.h"

namespace qn::family {
namespace {

// A value of a selection setting as the documentation lists it.
struct ValueRow {
    std::string_view name;
    std::string_view label;
    int inner;
};

template <std::size_t N, typename Rows>
consteval bool BeginsWith(const ValueRow (&published)[N], const Rows& rows) {
    if (rows.size() < N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const auto& row = *rows[i];
        if (published[i].name != row.pszName || published[i].label != row.pszLabel ||
            published[i].inner != row.nInner)
            return false;
    }
    return true;
}

// Pointers to the rows of a table, so that every table reads alike.
template <typename Row, std::size_t N>
consteval std::array<const Row*, N> RowsOf(const std::array<Row, N>& rows) {
    std::array<const Row*, N> pointers{};
    for (std::size_t i = 0; i < N; ++i) pointers[i] = &rows[i];
    return pointers;
}

// The model table: QX101 to QX141, the directory names in lower case.
consteval bool ModelsArePublished() {
    constexpr int kPublishedModels = 41;
    if (kModels.size() < kPublishedModels) return false;
    for (int i = 0; i < kPublishedModels; ++i) {
        const int number = 101 + i;
        const char digits[] = {static_cast<char>('0' + number / 100),
                               static_cast<char>('0' + number / 10 % 10),
                               static_cast<char>('0' + number % 10)};
        const std::string_view display = kModels[static_cast<std::size_t>(i)].pszDisplayName;
        const std::string_view dir = kModels[static_cast<std::size_t>(i)].pszDirName;
        if (display.size() != 5 || display.substr(0, 2) != "QX" || dir.substr(0, 2) != "qx" ||
            display.substr(2) != std::string_view(digits, 3) ||
            dir.substr(2) != std::string_view(digits, 3))
            return false;
    }
    return true;
}
static_assert(ModelsArePublished());

// The PaperType values: value name, label, inner number (the paper-size code).
constexpr ValueRow kPublishedPaperTypes[] = {
    {"A4", "A4", 9},
    {"QnA4_B", "A4 (Borderless)", 9},
    {"Letter", "Letter", 1},
    {"QnLetter_B", "Letter (Borderless)", 1},
    {"Legal", "Legal", 5},
    {"Executive", "Executive", 7},
    {"B5", "JIS B5", 13},
    {"A5", "A5", 11},
    {"A6", "A6", 70},
    {"QnA6_B", "A6 (Borderless)", 70},
    {"PostC4x6", "Photo", 265},
    {"QnPostC4x6_B", "Photo (Borderless)", 265},
    {"IndexC5x8", "Index Card", 266},
    {"QnIndexC5x8_B", "Index Card (Borderless)", 266},
    {"PhotoL", "Photo L", 272},
    {"QnPhotoL_B", "Photo L (Borderless)", 272},
    {"Photo2L", "Photo 2L", 273},
    {"QnPhoto2L_B", "Photo 2L (Borderless)", 273},
    {"PostCard", "Postcard 1", 43},
    {"QnHagaki_B", "Postcard 1 (Borderless)", 43},
    {"DoublePostCardRotated", "Postcard 2 (Double)", 82},
    {"EnvC5", "C5 Envelope", 28},
    {"EnvDL", "DL Envelope", 27},
    {"Env10", "Com-10", 20},
    {"EnvMonarch", "Monarch", 37},
    {"EnvYou4", "JE4 Envelope", 91},
};

// The paper rows carry the paper-size code where the setting has its inner
// number.
struct PaperAsValue {
    const char* pszName;
    const char* pszLabel;
    int nInner;
};
consteval std::array<PaperAsValue, kOfferedPaperCount> OfferedPaperValues() {
    std::array<PaperAsValue, kOfferedPaperCount> values{};
    for (std::size_t i = 0; i < kOfferedPaperCount; ++i)
        values[i] = {kOfferedPapers[i]->pszName, kOfferedPapers[i]->pszLabel,
                     kOfferedPapers[i]->wCode};
    return values;
}
inline constexpr auto kOfferedPaperValues = OfferedPaperValues();
static_assert(BeginsWith(kPublishedPaperTypes, RowsOf(kOfferedPaperValues)));

constexpr ValueRow kPublishedMedia[] = {
    {"Plain", "Plain Paper", 0},
    {"Inkjet", "Inkjet Paper", 1},
    {"QuarnelGlossy", "Quarnel Premium Glossy Photo Paper", 5},
    {"Glossy", "Photo Paper", 2},
    {"Transparencies", "Transparencies", 3},
};
static_assert(BeginsWith(kPublishedMedia, kOfferedMedia));

constexpr ValueRow kPublishedQualities[] = {
    {"Draft", "Fast", 0}, {"Fast", "Fast Normal", 1}, {"Normal", "Normal", 2},
    {"Fine", "Fine", 3},  {"Photo", "Photo", 4},      {"Highest", "Highest", 5},
};
static_assert(BeginsWith(kPublishedQualities, RowsOf(kQualities)));

constexpr ValueRow kPublishedTrays[] = {
    {"AUTO", "AutoSelect", 0}, {"Tray1", "Tray1", 1}, {"Tray2", "Tray2", 2}};
static_assert(BeginsWith(kPublishedTrays, RowsOf(kTrays)));

// Per resolution index: the print-mode code of the job setup, its dots per
// inch (the resource file's "Resolution" line and the engine's wDpi).
struct QualityRow {
    std::uint16_t wBaseMode;
    int nDpi;
};
constexpr QualityRow kPublishedQualityModes[] = {
    {0x107, 150}, {0x205, 300}, {0x300, 600}, {0x500, 600}, {0x600, 600}, {0x700, 600},
};
consteval bool QualityModesArePublished() {
    for (std::size_t i = 0; i < std::size(kPublishedQualityModes); ++i)
        if (kQualities[i].wBaseMode != kPublishedQualityModes[i].wBaseMode ||
            kQualities[i].nPageDpi != kPublishedQualityModes[i].nDpi)
            return false;
    return true;
}
static_assert(QualityModesArePublished());

// The printer's size search: name, code, height and width in 1/120 inch.
struct SizeRow {
    std::string_view name;
    int code;
    int height;
    int width;
};
constexpr SizeRow kPublishedSizeSearch[] = {
    {"PhotoL", 272, 600, 420},
    {"EnvMonarch", 37, 900, 465},
    {"PostCard", 43, 698, 471},
    {"PostC4x6", 265, 720, 480},
    {"EnvYou4", 91, 1106, 495},
    {"Env10", 20, 1140, 495},
    {"A6", 70, 698, 496},
    {"EnvDL", 27, 1040, 520},
    {"Photo2L", 273, 840, 600},
    {"IndexC5x8", 266, 960, 600},
    {"DoublePostCardRotated", 82, 945, 700},
    {"A5", 11, 991, 700},
    {"EnvC5", 28, 1081, 765},
    {"B5", 34, 1182, 832},
    {"B5", 13, 1215, 860},
    {"Executive", 7, 1260, 870},
    {"A4", 9, 1403, 991},
    {"Letter", 1, 1320, 1020},
    {"Legal", 5, 1680, 1020},
    {"QnA4_B", 9, 1446, 1035},
    {"QnLetter_B", 1, 1363, 1063},
    {"QnA6_B", 70, 741, 541},
    {"QnPostC4x6_B", 265, 763, 523},
    {"QnIndexC5x8_B", 266, 1003, 643},
    {"QnPhotoL_B", 272, 643, 465},
    {"QnPhoto2L_B", 273, 885, 643},
    {"QnHagaki_B", 43, 741, 515},
};
consteval bool SizeSearchIsPublished() {
    if (kSizeSearchOrder.size() < std::size(kPublishedSizeSearch)) return false;
    for (std::size_t i = 0; i < std::size(kPublishedSizeSearch); ++i) {
        const Paper& paper = *kSizeSearchOrder[i];
        const SizeRow& row = kPublishedSizeSearch[i];
        if (row.name != paper.pszName || row.code != paper.wCode ||
            row.height != paper.wHeight120 || row.width != paper.wWidth120)
            return false;
    }
    return true;
}
static_assert(SizeSearchIsPublished());
// The name "B5" finds the first of its two rows.
static_assert(FindPaperByName("B5")->wCode == 34);

// The "s" command's byte by paper-size code.
struct CodeRow {
    int code;
    std::uint8_t byte;
};
constexpr CodeRow kPublishedSizeBytes[] = {
    {1, 0x00},   {275, 0x00}, {9, 0x01},   {274, 0x01}, {5, 0x02},   {7, 0x03},   {13, 0x04},
    {34, 0x05},  {28, 0x06},  {11, 0x07},  {88, 0x08},  {27, 0x0A},  {70, 0x0B},  {276, 0x0B},
    {20, 0x0C},  {37, 0x0D},  {263, 0x0E}, {267, 0x0E}, {262, 0x0F}, {264, 0x10}, {43, 0x11},
    {277, 0x11}, {30, 0x12},  {266, 0x13}, {281, 0x13}, {265, 0x14}, {280, 0x14}, {91, 0x15},
    {73, 0x16},  {272, 0x18}, {278, 0x18}, {273, 0x19}, {279, 0x19}, {82, 0x1A},
};
// The codes printed on plain paper with the envelope layout.
constexpr int kPublishedEnvelopeCodes[] = {20, 27, 28, 30, 34, 37, 73, 91};

consteval bool PaperCodesArePublished() {
    if (kPaperCodes.size() < std::size(kPublishedSizeBytes)) return false;
    for (std::size_t i = 0; i < std::size(kPublishedSizeBytes); ++i) {
        const PaperCode& row = kPaperCodes[i];
        if (row.wCode != kPublishedSizeBytes[i].code ||
            row.bSizeByte != kPublishedSizeBytes[i].byte)
            return false;
        bool envelope = false;
        for (int code : kPublishedEnvelopeCodes) envelope = envelope || code == row.wCode;
        if (row.bEnvelopeLayout != envelope) return false;
    }
    return true;
}
static_assert(PaperCodesArePublished());

// The media type code of each Media inner number (others: 0).
constexpr int kPublishedMediaTypeOfInner[] = {0, 1, 3, 4, 0, 9, 12, 13};
consteval bool MediaTypesArePublished() {
    for (int inner = 0; inner < static_cast<int>(std::size(kPublishedMediaTypeOfInner)); ++inner)
        if (MediaTypeOfInner(inner) != kPublishedMediaTypeOfInner[inner]) return false;
    return MediaTypeOfInner(8) == 0 && MediaTypeOfInner(-1) == 0;
}
static_assert(MediaTypesArePublished());

// The "N" 05 byte by media type code (others: 00).
constexpr CodeRow kPublishedMediaBytes[] = {
    {1, 0x01}, {2, 0x02},  {3, 0x02},  {4, 0x04},  {5, 0x04},  {7, 0x03},
    {9, 0x05}, {10, 0x06}, {11, 0x07}, {12, 0x0C}, {13, 0x08},
};
consteval bool MediaBytesArePublished() {
    for (const CodeRow& row : kPublishedMediaBytes)
        if (MediaByteOf(row.code) != row.byte) return false;
    return MediaByteOf(0) == 0x00 && MediaByteOf(6) == 0x00 && MediaByteOf(8) == 0x00;
}
static_assert(MediaBytesArePublished());

}  // namespace
}  // namespace qn::family
