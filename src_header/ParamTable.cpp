// The built-in table of the 21 setting items and the process's settings record.
// Value order inside an item matters: current value, permission flags and the
// usage listing all go by position.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// One value of a selection item: value name, display label, inner number.
struct ValueRow {
    const char* pszValue;
    const char* pszLabel;
    // Independent of the row's position: "Glossy" is row 3 of kMediaRows but has inner number 2.
    std::int16_t nInner;
};

// The three columns of an item's value rows, as the item record holds them.
template <std::size_t N>
struct ValueColumns {
    // Separate arrays, since ParamItem points to values, labels and inner numbers one by one; an
    // index means the same row in all three.
    std::array<const char*, N> values;
    std::array<const char*, N> labels;
    std::array<std::int16_t, N> inner;
};

template <std::size_t N>
consteval ValueColumns<N> Columns(const ValueRow (&rows)[N]) {
    ValueColumns<N> columns{};
    for (std::size_t i = 0; i < N; ++i) {
        columns.values[i] = rows[i].pszValue;
        columns.labels[i] = rows[i].pszLabel;
        columns.inner[i] = rows[i].nInner;
    }
    return columns;
}

// The values of an item that the family table holds: one per row, in the
// table's order, made into a value row by `value`.
template <typename Row, std::size_t N, typename MakeValue>
consteval ValueColumns<N> FamilyColumns(const std::array<Row, N>& rows, MakeValue value) {
    ValueRow valueRows[N] = {};
    for (std::size_t i = 0; i < N; ++i) valueRows[i] = value(rows[i]);
    return Columns(valueRows);
}

// Media, RResolution, PaperType and PaperSource come from the family table;
// a paper's inner number is its paper-size code.
constexpr auto kMedia = FamilyColumns(family::kOfferedMedia, [](const family::MediaType* media) {
    return ValueRow{media->pszName, media->pszLabel, media->nInner};
});
constexpr auto kResolution = FamilyColumns(family::kQualities, [](const family::Quality& quality) {
    return ValueRow{quality.pszName, quality.pszLabel, quality.nInner};
});
constexpr auto kPaper = FamilyColumns(family::kOfferedPapers, [](const family::Paper* paper) {
    return ValueRow{paper->pszName, paper->pszLabel, static_cast<std::int16_t>(paper->wCode)};
});
constexpr auto kSource = FamilyColumns(family::kTrays, [](const family::Tray& tray) {
    return ValueRow{tray.pszName, tray.pszLabel, tray.nInner};
});

// BiDirPrint, MirrorPrint, Collate, ColorEnhance, SlowDrying.
constexpr ValueRow kOffOnRows[] = {{"OFF", "OFF", 0}, {"ON", "ON", 1}};
constexpr ValueRow kThickRows[] = {{"Regular", "Regular", 1}, {"Thick", "Thick", 3}};
constexpr ValueRow kColorRows[] = {{"Mono", "Grayscale", 0}, {"Color", "Color", 1}};
constexpr ValueRow kDocumentRows[] = {
    {"Photo", "Photo", 4}, {"Graphics", "Graphics", 8}, {"Custom", "Custom", 12}};
// None stands last but has inner number 0, so position and inner number cannot be exchanged.
constexpr ValueRow kMatchRows[] = {
    {"Natural", "Natural", 1}, {"Vivid", "Vivid", 2}, {"None", "None", 0}};
constexpr ValueRow kHalfToneRows[] = {{"Diffusion", "Diffusion", 1}, {"Dither", "Dither", 0}};
constexpr ValueRow kLanguageRows[] = {
    {"us", "LANG_USA", 1}, {"canada", "LANG_CANADA", 2}, {"other", "LANG_OTHER", 0}};

constexpr auto kOffOn = Columns(kOffOnRows);
constexpr auto kThick = Columns(kThickRows);
constexpr auto kColor = Columns(kColorRows);
constexpr auto kDocument = Columns(kDocumentRows);
constexpr auto kMatch = Columns(kMatchRows);
constexpr auto kHalfTone = Columns(kHalfToneRows);
constexpr auto kLanguage = Columns(kLanguageRows);

// Position of the default value name; a name that is not in the list stops
// the build, so a default cannot drift from its value list.
template <std::size_t N>
consteval std::int16_t PositionOf(const std::array<const char*, N>& values, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == values[i]) {
            return static_cast<std::int16_t>(i);
        }
    }
    // Reaching a throw during consteval evaluation leaves no constant expression, which the
    // compiler rejects, so nothing is thrown at run time.
    throw "default value name is not a value of the item";
}

// The columns must be a static constant, because the item stores the addresses of its arrays and
// not copies. For "Letter" in kPaper the default position becomes 2.
template <std::size_t N>
consteval ParamItem Selection(const char* key, const char* option, const ValueColumns<N>& columns,
                              std::string_view defaultName) {
    // bEnable has one flag per value and kMaxValues places, so a longer list would have values
    // without a flag. PaperType uses 26 of the 30.
    static_assert(N <= kMaxValues, "an item holds at most 30 values");
    // Designated initialisers must follow the member order of ParamItem. The empty bEnable sets
    // all flags to 0, so no value is marked as permitted until a flag is set.
    return ParamItem{.pszKey = key,
                     .pszOption = option,
                     .nCount = static_cast<std::int16_t>(N),
                     .ppszLabel = columns.labels.data(),
                     .ppszValue = columns.values.data(),
                     .pnInner = columns.inner.data(),
                     .bEnable = {},
                     .nMax = 0,
                     .nMin = 0,
                     .nValue = 0,
                     .nIndex = PositionOf(columns.values, defaultName)};
}

// Count 0, null columns and index -1 mark an item without a value list; it must be recognised as
// numerical before its pointers are used, as WriteRcItem does.
consteval ParamItem Numerical(const char* key, const char* option, std::int16_t value) {
    return ParamItem{.pszKey = key,
                     .pszOption = option,
                     .nCount = 0,
                     .ppszLabel = nullptr,
                     .ppszValue = nullptr,
                     .pnInner = nullptr,
                     .bEnable = {},
                     .nMax = 0,
                     .nMin = 0,
                     .nValue = value,
                     .nIndex = -1};
}

// Language has no option, and its three values are permitted from the start.
consteval ParamItem Language() {
    ParamItem item = Selection("Language", nullptr, kLanguage, "us");
    // Flags 0 to 2 become 1; the other 27 stay 0, as no value belongs to them.
    for (int i = 0; i < item.nCount; ++i) {
        item.bEnable[static_cast<std::size_t>(i)] = 1;
    }
    return item;
}

constexpr std::array<ParamItem, kItemCount> kBuiltInItems = {
    Selection("Media", "-md", kMedia, "Plain"),
    Selection("RResolution", "-reso", kResolution, "Fast"),
    Selection("BiDirPrint", "-bidir", kOffOn, "ON"),
    Selection("MirrorPrint", "-mirro", kOffOn, "OFF"),
    Selection("PaperType", "-pt", kPaper, "Letter"),
    Selection("PaperThick", "-thick", kThick, "Regular"),
    Selection("PaperSource", "-feed", kSource, "AUTO"),
    Numerical("Copies", "-copy", 1),
    Selection("ColorOrMono", "-corm", kColor, "Color"),
    Selection("Collate", "-collate", kOffOn, "OFF"),
    Selection("Document", "-doc", kDocument, "Photo"),
    Selection("ColorMatch", "-cm", kMatch, "Natural"),
    Selection("HalfTone", "-ht", kHalfTone, "Diffusion"),
    Selection("ColorEnhance", "-ce", kOffOn, "OFF"),
    Selection("SlowDrying", "-sd", kOffOn, "OFF"),
    Numerical("Brightness", "-brit", 0),
    Numerical("Contrast", "-cont", 0),
    Numerical("RedKey", "-red", 0),
    Numerical("GreenKey", "-green", 0),
    Numerical("BlueKey", "-blue", 0),
    Language(),
};
static_assert(std::string_view(kBuiltInItems[kParamPaperType].pszKey) == "PaperType");
static_assert(std::string_view(kBuiltInItems[kParamMirror].pszOption) == "-mirro");
static_assert(std::string_view(kBuiltInItems[kParamLanguage].pszKey) == "Language");

// The process's record: one instance, static, nothing allocated.
std::array<ParamItem, kItemCount> gItems = kBuiltInItems;
RcInfo gRcInfo = {
    .szModel = {}, .szPrinterName = {}, .nItemCount = kItemCount, .pItems = gItems.data()};

}  // namespace

RcInfo* GetRcInfo() {
    return &gRcInfo;
}

void ResetRcInfo() {
    // Assignment in place restores values, flags and ranges together while the array's address
    // stays the same, so pointers obtained earlier remain valid.
    gItems = kBuiltInItems;
    std::memset(gRcInfo.szModel, 0, sizeof gRcInfo.szModel);
    std::memset(gRcInfo.szPrinterName, 0, sizeof gRcInfo.szPrinterName);
    gRcInfo.nItemCount = kItemCount;
    gRcInfo.pItems = gItems.data();
}

}  // namespace qn
