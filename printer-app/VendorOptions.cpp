// The vendor options' table and their IPP form.
#include "printer-app/VendorOptions.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "family/FamilyLookups.h"

namespace qn::papp {

namespace {

// clang-format off
constexpr VendorOption kOptions[] = {
    {"quarnel-document-type",  "Document Type",                              kParamDocument},
    {"quarnel-color-matching", "Colour Matching (document type Custom)",     kParamColorMatch},
    {"quarnel-halftoning",     "Halftoning (document type Custom)",          kParamHalfTone},
    {"quarnel-color-enhance",  "Colour Enhancement",                         kParamColorEnhance},
    {"quarnel-brightness",     "Brightness (with colour enhancement)",       kParamBrightness},
    {"quarnel-contrast",       "Contrast (with colour enhancement)",         kParamContrast},
    {"quarnel-red-key",        "Red Key (with colour enhancement)",          kParamRedKey},
    {"quarnel-green-key",      "Green Key (with colour enhancement)",        kParamGreenKey},
    {"quarnel-blue-key",       "Blue Key (with colour enhancement)",         kParamBlueKey},
    {"quarnel-slow-drying",    "Slow Drying",                                kParamSlowDrying},
    {"quarnel-bidirectional",  "Bidirectional Printing",                     kParamBiDir},
    {"quarnel-mirror",         "Mirror Image",                               kParamMirror},
};
// clang-format on

// The numbers offered for a numerical setting, from its lowest: the colour
// adjustments in steps that print visibly apart.
constexpr int kNumberStep = 5;

// The framework takes at most 32 vendor attributes.
static_assert(std::size(kOptions) <= 32);

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Items read once, under the record's lock, into what the options need.
struct ItemView {
    std::string key;
    std::vector<std::string> values;  // value names
    std::vector<std::string> labels;
    bool bNumerical = false;
};

ItemView ViewOf(int nParam) {
    SettingsRecord record;
    const ParamItem& item = record.Item(nParam);
    ItemView view;
    view.key = item.pszKey;
    view.bNumerical = GetParamType(nParam, record.Record()) == kKindNumerical;
    for (int i = 0; i < item.nCount; ++i) {
        view.values.emplace_back(item.ppszValue[i]);
        view.labels.emplace_back(item.ppszLabel[i]);
    }
    return view;
}

bool IsOffOn(const ItemView& view) {
    return view.values == std::vector<std::string>{"OFF", "ON"};
}

const family::NumberRange& RangeOf(const ItemView& view) {
    static constexpr family::NumberRange kNone{"", 0, 0};
    const family::NumberRange* range = family::FindNumberRange(view.key);
    return range != nullptr ? *range : kNone;
}

}  // namespace

std::span<const VendorOption> VendorOptions() {
    return kOptions;
}

VendorKind KindOf(const VendorOption& option) {
    const ItemView view = ViewOf(option.nParam);
    if (view.bNumerical) return VendorKind::kNumber;
    return IsOffOn(view) ? VendorKind::kBoolean : VendorKind::kKeyword;
}

std::string DefaultIppValue(const VendorOption& option) {
    const std::string value = DefaultValue(option.nParam);
    switch (KindOf(option)) {
        case VendorKind::kBoolean:
            return value == "ON" ? "true" : "false";
        case VendorKind::kKeyword:
            return Lower(value);
        case VendorKind::kNumber:
            break;
    }
    return value;
}

std::optional<Setting> SettingFor(const VendorOption& option, const std::string& ippValue) {
    const ItemView view = ViewOf(option.nParam);
    if (view.bNumerical) {
        const family::NumberRange& range = RangeOf(view);
        char* end = nullptr;
        const long number = std::strtol(ippValue.c_str(), &end, 10);
        if (ippValue.empty() || *end != '\0' || number < range.nMin || number > range.nMax) {
            return std::nullopt;
        }
        return Setting{view.key, std::to_string(number)};
    }
    if (IsOffOn(view)) {
        if (ippValue == "true" || ippValue == "on") return Setting{view.key, "ON"};
        if (ippValue == "false" || ippValue == "off") return Setting{view.key, "OFF"};
        return std::nullopt;
    }
    for (const std::string& value : view.values) {
        if (Lower(value) == ippValue) return Setting{view.key, value};
    }
    return std::nullopt;
}

void AddVendorAttributes(ipp_t* attrs) {
    for (const VendorOption& option : kOptions) {
        const ItemView view = ViewOf(option.nParam);
        const std::string supported = std::string(option.pszName) + "-supported";
        const std::string byDefault = std::string(option.pszName) + "-default";
        const std::string value = DefaultIppValue(option);
        if (view.bNumerical) {
            // A list, not a range: the framework's web page shows a list as a
            // choice and cannot show a range's default.
            const family::NumberRange& range = RangeOf(view);
            std::vector<int> values;
            for (int v = range.nMin; v <= range.nMax; v += kNumberStep) values.push_back(v);
            ippAddIntegers(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, supported.c_str(),
                           static_cast<int>(values.size()), values.data());
            ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, byDefault.c_str(),
                          std::atoi(value.c_str()));
        } else if (IsOffOn(view)) {
            ippAddBoolean(attrs, IPP_TAG_PRINTER, supported.c_str(), 1);
            ippAddBoolean(attrs, IPP_TAG_PRINTER, byDefault.c_str(), value == "true" ? 1 : 0);
        } else {
            std::vector<std::string> keywords;
            for (const std::string& v : view.values) keywords.push_back(Lower(v));
            std::vector<const char*> texts;
            for (const std::string& k : keywords) texts.push_back(k.c_str());
            ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(),
                          static_cast<int>(texts.size()), nullptr, texts.data());
            ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, byDefault.c_str(), nullptr,
                         value.c_str());
        }
    }
}

std::string VendorStrings() {
    std::string strings;
    auto line = [&strings](const std::string& key, const std::string& label) {
        strings += "\"" + key + "\" = \"" + label + "\";\n";
    };
    for (const VendorOption& option : kOptions) {
        line(option.pszName, option.pszLabel);
        const ItemView view = ViewOf(option.nParam);
        if (view.bNumerical || IsOffOn(view)) continue;
        for (std::size_t i = 0; i < view.values.size(); ++i) {
            line(std::string(option.pszName) + "." + Lower(view.values[i]), view.labels[i]);
        }
    }
    return strings;
}

}  // namespace qn::papp
