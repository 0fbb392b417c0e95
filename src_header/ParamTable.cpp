// The built-in table of the 21 setting items and the process's settings record.
// Value order inside an item matters: current value, permission flags and the
// usage listing all go by position.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "src_header/qnfiletool.h"

namespace qn {
namespace {

using Names = const char* const[];
using Inners = const std::int16_t[];

constexpr Names kMediaValues = {"Plain", "Inkjet", "QuarnelGlossy", "Glossy", "Transparencies"};
constexpr Names kMediaLabels = {"Plain Paper", "Inkjet Paper", "Quarnel Premium Glossy Photo Paper",
                                "Photo Paper", "Transparencies"};
constexpr Inners kMediaInner = {0, 1, 5, 2, 3};

constexpr Names kResolutionValues = {"Draft", "Fast", "Normal", "Fine", "Photo", "Highest"};
constexpr Names kResolutionLabels = {"Fast", "Fast Normal", "Normal", "Fine", "Photo", "Highest"};
constexpr Inners kResolutionInner = {0, 1, 2, 3, 4, 5};

// OFF/ON items (BiDirPrint, MirrorPrint, Collate, ColorEnhance, SlowDrying).
constexpr Names kOffOn = {"OFF", "ON"};
constexpr Inners kOffOnInner = {0, 1};

// PaperType: the inner number is the paper size code; "_B" marks borderless.
constexpr Names kPaperValues = {
    "A4",           "QnA4_B",        "Letter",     "QnLetter_B",  "Legal",
    "Executive",    "B5",            "A5",         "A6",          "QnA6_B",
    "PostC4x6",     "QnPostC4x6_B",  "IndexC5x8",  "QnIndexC5x8_B", "PhotoL",
    "QnPhotoL_B",   "Photo2L",       "QnPhoto2L_B", "PostCard",   "QnHagaki_B",
    "DoublePostCardRotated", "EnvC5", "EnvDL",     "Env10",       "EnvMonarch",
    "EnvYou4"};
constexpr Names kPaperLabels = {
    "A4",           "A4 (Borderless)", "Letter",       "Letter (Borderless)", "Legal",
    "Executive",    "JIS B5",          "A5",           "A6",                  "A6 (Borderless)",
    "Photo",        "Photo (Borderless)", "Index Card", "Index Card (Borderless)", "Photo L",
    "Photo L (Borderless)", "Photo 2L", "Photo 2L (Borderless)", "Postcard 1",
    "Postcard 1 (Borderless)", "Postcard 2 (Double)", "C5 Envelope", "DL Envelope", "Com-10",
    "Monarch",      "JE4 Envelope"};
constexpr Inners kPaperInner = {9,   9,   1,   1,   5,   7,   13,  11, 70, 70, 265, 265, 266,
                                266, 272, 272, 273, 273, 43,  43,  82, 28, 27, 20,  37,  91};

constexpr Names kThickValues = {"Regular", "Thick"};
constexpr Inners kThickInner = {1, 3};

constexpr Names kSourceValues = {"AUTO", "Tray1", "Tray2"};
constexpr Names kSourceLabels = {"AutoSelect", "Tray1", "Tray2"};
constexpr Inners kSourceInner = {0, 1, 2};

constexpr Names kColorValues = {"Mono", "Color"};
constexpr Names kColorLabels = {"Grayscale", "Color"};
constexpr Inners kColorInner = {0, 1};

constexpr Names kDocumentValues = {"Photo", "Graphics", "Custom"};
constexpr Inners kDocumentInner = {4, 8, 12};

constexpr Names kMatchValues = {"Natural", "Vivid", "None"};
constexpr Inners kMatchInner = {1, 2, 0};

constexpr Names kHalfToneValues = {"Diffusion", "Dither"};
constexpr Inners kHalfToneInner = {1, 0};

constexpr Names kLanguageValues = {"us", "canada", "other"};
constexpr Names kLanguageLabels = {"LANG_USA", "LANG_CANADA", "LANG_OTHER"};
constexpr Inners kLanguageInner = {1, 2, 0};

// Position of the default value name; a name that is not in the list stops
// the build, so a default cannot drift from its value list.
template <std::size_t N>
consteval std::int16_t PositionOf(const char* const (&values)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == values[i]) {
            return static_cast<std::int16_t>(i);
        }
    }
    throw "default value name is not a value of the item";
}

template <std::size_t N>
consteval ParamItem Selection(const char* key, const char* option, const char* const (&values)[N],
                              const char* const (&labels)[N], const std::int16_t (&inner)[N],
                              std::string_view defaultName) {
    static_assert(N <= kMaxValues, "an item holds at most 30 values");
    return ParamItem{.pszKey = key,
                     .pszOption = option,
                     .nCount = static_cast<std::int16_t>(N),
                     .ppszLabel = labels,
                     .ppszValue = values,
                     .pnInner = inner,
                     .bEnable = {},
                     .nMax = 0,
                     .nMin = 0,
                     .nValue = 0,
                     .nIndex = PositionOf(values, defaultName)};
}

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
    ParamItem item = Selection("Language", nullptr, kLanguageValues, kLanguageLabels,
                               kLanguageInner, "us");
    for (int i = 0; i < item.nCount; ++i) {
        item.bEnable[static_cast<std::size_t>(i)] = 1;
    }
    return item;
}

constexpr std::array<ParamItem, kItemCount> kBuiltInItems = {
    Selection("Media", "-md", kMediaValues, kMediaLabels, kMediaInner, "Plain"),
    Selection("RResolution", "-reso", kResolutionValues, kResolutionLabels, kResolutionInner, "Fast"),
    Selection("BiDirPrint", "-bidir", kOffOn, kOffOn, kOffOnInner, "ON"),
    Selection("MirrorPrint", "-mirro", kOffOn, kOffOn, kOffOnInner, "OFF"),
    Selection("PaperType", "-pt", kPaperValues, kPaperLabels, kPaperInner, "Letter"),
    Selection("PaperThick", "-thick", kThickValues, kThickValues, kThickInner, "Regular"),
    Selection("PaperSource", "-feed", kSourceValues, kSourceLabels, kSourceInner, "AUTO"),
    Numerical("Copies", "-copy", 1),
    Selection("ColorOrMono", "-corm", kColorValues, kColorLabels, kColorInner, "Color"),
    Selection("Collate", "-collate", kOffOn, kOffOn, kOffOnInner, "OFF"),
    Selection("Document", "-doc", kDocumentValues, kDocumentValues, kDocumentInner, "Photo"),
    Selection("ColorMatch", "-cm", kMatchValues, kMatchValues, kMatchInner, "Natural"),
    Selection("HalfTone", "-ht", kHalfToneValues, kHalfToneValues, kHalfToneInner, "Diffusion"),
    Selection("ColorEnhance", "-ce", kOffOn, kOffOn, kOffOnInner, "OFF"),
    Selection("SlowDrying", "-sd", kOffOn, kOffOn, kOffOnInner, "OFF"),
    Numerical("Brightness", "-brit", 0),
    Numerical("Contrast", "-cont", 0),
    Numerical("RedKey", "-red", 0),
    Numerical("GreenKey", "-green", 0),
    Numerical("BlueKey", "-blue", 0),
    Language(),
};
static_assert(std::string_view(kBuiltInItems[kParamPaperType].pszKey) == "PaperType");
static_assert(kBuiltInItems[kParamPaperType].nCount == 26);
static_assert(std::string_view(kBuiltInItems[kParamMirror].pszOption) == "-mirro");
static_assert(std::string_view(kBuiltInItems[kParamLanguage].pszKey) == "Language");

// The process's record: one instance, static, nothing allocated.
std::array<ParamItem, kItemCount> gItems = kBuiltInItems;
RcInfo gRcInfo = {.szModel = {}, .szPrinterName = {}, .nItemCount = kItemCount, .pItems = gItems.data()};

}  // namespace

RcInfo* GetRcInfo() { return &gRcInfo; }

void ResetRcInfo() {
    gItems = kBuiltInItems;
    std::memset(gRcInfo.szModel, 0, sizeof gRcInfo.szModel);
    std::memset(gRcInfo.szPrinterName, 0, sizeof gRcInfo.szPrinterName);
    gRcInfo.nItemCount = kItemCount;
    gRcInfo.pItems = gItems.data();
}

}  // namespace qn
