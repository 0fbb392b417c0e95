// The PPD of one model for the CUPS driver (cups/rastertoqx): the family's
// papers with their printable areas as the paper information gives them
// (borderless papers as the standard sheets with no margins), the values the
// model's function list offers where a choice can change what is printed,
// the defaults of the default resource file (the print quality apart).
//
// A choice carries the resource-file settings it makes:
//   *QnSetting <option>.<choice>: "<key>=<value> [<key>=<value> ...]"
// and settings that hold unless a choice of another option sets the key:
//   *QnBaseSetting <option>.<choice>: "<key>=<value> ..."
// from which rastertoqx builds the job's resource file; *QnPrintQuality
// names the choice an explicit IPP print-quality stands for, and *QnModel
// the model for the header. The filter knows no option names of its own.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "data/gen/ModelFiles.h"
#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"

namespace qn::data {
namespace {

// The MIME type of the printer stream, the output of rastertoqx.
constexpr const char* kPrinterType = "application/vnd.quarnel-qx";

// The per-job settings in the print dialog, in this order. Standard keywords
// where CUPS gives the setting a meaning of its own (MediaType, InputSlot,
// ColorModel for print-color-mode, Collate); the others carry the prefix Qn,
// so that no filter of the chain takes them for options of its own
// ("brightness", "mirror"). Two settings have no option: PaperThick never
// changes what is printed, and ColorEnhance is what a colour adjustment
// other than 0 switches on (on with every adjustment at 0 prints as off).
struct PpdOption {
    std::string_view key;      // resource-file key
    std::string_view keyword;  // PPD option keyword
    std::string_view label;
};
constexpr std::array<PpdOption, 16> kOptions = {{
    {"RResolution", "QnQuality", "Print Quality"},
    {"Media", "MediaType", "Media Type"},
    {"PaperSource", "InputSlot", "Paper Source"},
    {"ColorOrMono", "ColorModel", "Color Mode"},
    {"Document", "QnDocument", "Document Type"},
    {"ColorMatch", "QnColorMatching", "Color Matching"},
    {"HalfTone", "QnHalftoning", "Halftoning"},
    {"Brightness", "QnBrightness", "Brightness"},
    {"Contrast", "QnContrast", "Contrast"},
    {"RedKey", "QnRedKey", "Red Key"},
    {"GreenKey", "QnGreenKey", "Green Key"},
    {"BlueKey", "QnBlueKey", "Blue Key"},
    {"SlowDrying", "QnSlowDrying", "Slow Drying"},
    {"BiDirPrint", "QnBidirectional", "Bidirectional Printing"},
    {"MirrorPrint", "QnMirror", "Mirror Image"},
    {"Collate", "Collate", "Collate Copies"},
}};

// Choices of the settings outside the family table that do not keep their
// value name as keyword and label. (Qualities, media types and trays carry
// their dialog names in the family table.) OFF/ON settings become Boolean
// options (True/False) and need no rows.
struct PpdChoice {
    std::string_view key;
    std::string_view value;
    std::string_view keyword;
    std::string_view label;
};
constexpr std::array<PpdChoice, 5> kChoices = {{
    {"ColorOrMono", "Color", "RGB", "Color"},
    {"ColorOrMono", "Mono", "Gray", "Grayscale"},
    {"ColorMatch", "None", "None", "No Color Matching"},
    {"HalfTone", "Diffusion", "Diffusion", "Error Diffusion"},
    {"HalfTone", "Dither", "Dither", "Ordered Dither"},
}};

// The document types as the custom document the engine prints them as: a
// Photo document is error diffusion with natural colour matching, Graphics
// ordered dither with vivid matching. A Halftoning or Color Matching choice
// makes the document custom; the other of the two then stays the document
// type's. (The custom type itself is offered that way, not as a choice: on
// its own it prints as Photo.)
struct DocumentType {
    std::string_view value;
    std::string_view halftone;
    std::string_view colorMatch;
};
constexpr std::array<DocumentType, 2> kDocumentTypes = {{
    {"Photo", "Diffusion", "Natural"},
    {"Graphics", "Dither", "Vivid"},
}};
constexpr std::string_view kCustomDocument = "Custom";

// The choice of Halftoning and Color Matching that leaves them to the
// document type, their default.
constexpr std::string_view kByDocumentKeyword = "ByDocument";
constexpr std::string_view kByDocumentLabel = "As the Document Type";

// The colour adjustments and the setting that puts them in effect.
constexpr std::array<std::string_view, 5> kAdjustments = {"Brightness", "Contrast", "RedKey",
                                                          "GreenKey", "BlueKey"};
constexpr std::string_view kAdjustmentSwitch = "ColorEnhance=ON";

// Numerical settings offer every kRangeStep-th value of their range.
constexpr int kRangeStep = 5;

// IPP's print-quality values.
constexpr int kIppDraftQuality = 3;
constexpr int kIppNormalQuality = 4;
constexpr int kIppHighQuality = 5;

struct Choice {
    std::string value;  // the resource file's value; empty: the choice sets none
    std::string keyword;
    std::string label;
    std::string settings;      // *QnSetting; empty: none
    std::string baseSettings;  // *QnBaseSetting; empty: none
};

// "<whole>.<fraction>" of a count of hundredths of a point, without
// trailing zeros.
std::string Points(int hundredths) {
    const int whole = hundredths / 100;
    const int fraction = hundredths % 100;
    if (fraction == 0) return std::to_string(whole);
    if (fraction < 10) return std::to_string(whole) + ".0" + std::to_string(fraction);
    std::string text = std::to_string(whole) + "." + std::to_string(fraction);
    if (text.back() == '0') text.pop_back();
    return text;
}

// The value name or number a setting item has in the default resource file.
std::string DefaultValue(const ParamItem& item) {
    if (item.nCount <= 0) return std::to_string(item.nValue);
    return item.ppszValue[item.nIndex];
}

int ItemIndex(std::string_view key) {
    const RcInfo* rc = GetRcInfo();
    for (int i = 0; i < rc->nItemCount; ++i)
        if (key == rc->pItems[i].pszKey) return i;
    return -1;
}

bool IsAdjustment(std::string_view key) {
    for (std::string_view adjustment : kAdjustments)
        if (adjustment == key) return true;
    return false;
}

// The choice of an offered value: the family's dialog names for qualities,
// media types and trays, the table above, or the value name itself; with
// the settings it makes.
Choice ChoiceOf(std::string_view key, const char* value) {
    const std::string name = value;
    const std::string setting = std::string(key) + "=" + name;
    if (key == "RResolution")
        return {name, name, family::FindQuality(name)->pszDialogLabel, setting, ""};
    if (key == "Media")
        return {name, name, family::FindOfferedMedia(name)->pszDialogLabel, setting, ""};
    if (key == "PaperSource") {
        for (const family::Tray& tray : family::kTrays)
            if (name == tray.pszName)
                return {name, tray.pszDialogKeyword, tray.pszDialogLabel, setting, ""};
    }
    if (key == "Document") {
        for (const DocumentType& type : kDocumentTypes) {
            if (type.value != name) continue;
            return {name, name, name, "",
                    setting + " HalfTone=" + std::string(type.halftone) +
                        " ColorMatch=" + std::string(type.colorMatch)};
        }
    }
    std::string settings = setting;
    if (key == "HalfTone" || key == "ColorMatch")
        settings = "Document=" + std::string(kCustomDocument) + " " + setting;
    if (IsAdjustment(key) && name != "0") settings = std::string(kAdjustmentSwitch) + " " + setting;
    for (const PpdChoice& choice : kChoices)
        if (choice.key == key && choice.value == name)
            return {name, std::string(choice.keyword), std::string(choice.label), settings, ""};
    return {name, name, name, settings, ""};
}

// Whether a value is offered as a choice: the custom document type is
// offered through Halftoning and Color Matching instead.
bool Offered(std::string_view key, std::string_view value) {
    return !(key == "Document" && value == kCustomDocument);
}

// The choices of one setting for a model, as its function list offers them;
// `boolean` is set for an OFF/ON setting. Empty when the model does not offer
// the setting.
std::vector<Choice> OfferedChoices(const family::Model& model, int nParam, bool* boolean) {
    const ParamItem& item = GetRcInfo()->pItems[nParam];
    std::vector<Choice> choices;
    *boolean = false;
    if (item.nCount <= 0) {
        const family::NumberRange* range = family::FindNumberRange(item.pszKey);
        if (range == nullptr) return choices;
        for (int v = range->nMin; v <= range->nMax; v += kRangeStep)
            choices.push_back(ChoiceOf(item.pszKey, std::to_string(v).c_str()));
        return choices;
    }
    if (nParam == kParamPaperSource) {
        for (const family::Tray& tray : family::OfferedTrays(model))
            choices.push_back(ChoiceOf(item.pszKey, tray.pszName));
        return choices;
    }
    if (item.nCount == 2 && std::string_view(item.ppszValue[0]) == "OFF" &&
        std::string_view(item.ppszValue[1]) == "ON") {
        *boolean = true;
        const std::string key = item.pszKey;
        return {{"ON", "True", "On", key + "=ON", ""}, {"OFF", "False", "Off", key + "=OFF", ""}};
    }
    const std::string_view key = item.pszKey;
    if (key == "HalfTone" || key == "ColorMatch")
        choices.push_back(
            {"", std::string(kByDocumentKeyword), std::string(kByDocumentLabel), "", ""});
    for (int v = 0; v < item.nCount; ++v)
        if (Offered(key, item.ppszValue[v])) choices.push_back(ChoiceOf(key, item.ppszValue[v]));
    return choices;
}

// The default choice's value: the default resource file's, but for the
// print quality, which is IPP's normal quality (the queue then prints at the
// print-quality-default it reports), and for Halftoning and Color Matching,
// which follow the document type.
std::string DefaultChoiceValue(const ParamItem& item) {
    const std::string_view key = item.pszKey;
    if (key == "HalfTone" || key == "ColorMatch") return "";
    if (key == "RResolution") {
        for (const family::Quality& quality : family::kQualities)
            if (quality.nIppPrintQuality == kIppNormalQuality) return quality.pszName;
    }
    return DefaultValue(item);
}

// PostScript code of a choice: the raster the chain renders for it.
std::string ChoiceCode(std::string_view key, const std::string& value) {
    if (key == "RResolution") {
        const std::string dpi = std::to_string(family::FindQuality(value)->nPageDpi);
        return "<</HWResolution[" + dpi + " " + dpi + "]>>setpagedevice";
    }
    if (key == "ColorOrMono") {
        // 8-bit RGB for colour, 8-bit gray (0 black, 255 white) for mono.
        const char* space = value == "Mono" ? "18" : "1";
        return std::string("<</cupsColorSpace ") + space +
               "/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice";
    }
    return "";
}

// The sheet in hundredths of a point, rounded to whole points, as its PWG
// name ("iso_a4_210x297mm", "na_letter_8.5x11in") gives it: CUPS knows a
// paper by that size, and names it so for IPP clients.
bool SheetPoints(const family::Paper& paper, int* width, int* height) {
    const std::string name = paper.pszPwgName;
    const std::size_t size = name.rfind('_');
    const std::size_t by = name.find('x', size);
    if (size == std::string::npos || by == std::string::npos || name.size() < 2) return false;
    const std::string unit = name.substr(name.size() - 2);
    const double points = unit == "mm" ? 72 / 25.4 : unit == "in" ? 72.0 : 0;
    const double w = std::strtod(name.c_str() + size + 1, nullptr) * points;
    const double h = std::strtod(name.c_str() + by + 1, nullptr) * points;
    if (!(w > 0 && h > 0)) return false;
    *width = static_cast<int>(std::lround(w)) * 100;
    *height = static_cast<int>(std::lround(h)) * 100;
    return true;
}

// PageSize, PageRegion, ImageableArea and PaperDimension of every paper,
// with the printable area of the paper information to the dot (a multiple of
// 0.12 pt, 1/600 inch); the *QnSetting lines go to `settings`. A borderless
// paper is its bordered twin's sheet with no margins, so that print dialogs
// and IPP clients see the standard size; printing its bleed around the
// sheet is the filter's part.
bool PaperSections(std::string* text, std::string* settings, std::string* error) {
    const std::string defaultName = DefaultValue(GetRcInfo()->pItems[kParamPaperType]);
    const std::string defaultKeyword = family::FindOfferedPaper(defaultName)->pszPpdKeyword;
    std::string sizes, regions, areas, dimensions;
    for (const family::Paper* paper : family::kOfferedPapers) {
        // Sizes in hundredths of a point; a 600-dpi dot is 12 of them. The
        // sheet is given in whole points: the renderers of the CUPS chain lay
        // pages out on whole points, and the printable area is placed from
        // the sheet's top left corner. (A borderless paper carries its twin's
        // PWG name.)
        const bool borderless = family::IsBorderless(*paper);
        int sheetW = 0;
        int sheetH = 0;
        if (!SheetPoints(*paper, &sheetW, &sheetH)) {
            *error = std::string("the PWG name of ") + paper->pszName + " gives no size";
            return false;
        }
        const int areaLeft = borderless ? 0 : family::kMarginLeftPt * 100;
        const int areaTop = borderless ? sheetH : sheetH - family::kMarginTopPt * 100;
        const int areaRight =
            borderless ? sheetW : areaLeft + family::PrintableWidthDots(*paper) * 12;
        const int areaBottom = borderless ? 0 : areaTop - family::PrintableHeightDots(*paper) * 12;
        if (areaBottom < 0 || areaRight > sheetW) {
            *error = std::string("the printable area of ") + paper->pszName + " leaves the sheet";
            return false;
        }
        const std::string option = std::string(paper->pszPpdKeyword) + "/" + paper->pszDescription;
        const std::string code = "\"<</PageSize[" + Points(sheetW) + " " + Points(sheetH) +
                                 "]/ImagingBBox null>>setpagedevice\"";
        sizes += "*PageSize " + option + ": " + code + "\n";
        regions += "*PageRegion " + option + ": " + code + "\n";
        areas += "*ImageableArea " + option + ": \"" + Points(areaLeft) + " " + Points(areaBottom) +
                 " " + Points(areaRight) + " " + Points(areaTop) + "\"\n";
        dimensions +=
            "*PaperDimension " + option + ": \"" + Points(sheetW) + " " + Points(sheetH) + "\"\n";
        *settings += "*QnSetting PageSize." + std::string(paper->pszPpdKeyword) +
                     ": \"PaperType=" + paper->pszName + "\"\n";
    }
    *text += "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n";
    *text += "*DefaultPageSize: " + defaultKeyword + "\n" + sizes + "*CloseUI: *PageSize\n\n";
    *text += "*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n";
    *text += "*DefaultPageRegion: " + defaultKeyword + "\n" + regions + "*CloseUI: *PageRegion\n\n";
    *text += "*DefaultImageableArea: " + defaultKeyword + "\n" + areas + "\n";
    *text += "*DefaultPaperDimension: " + defaultKeyword + "\n" + dimensions + "\n";
    return true;
}

// One option of the print dialog, with its *QnSetting and *QnBaseSetting
// lines; nothing when the model does not offer the setting.
bool OptionSection(const family::Model& model, const PpdOption& option, std::string* text,
                   std::string* settings, std::string* error) {
    const int nParam = ItemIndex(option.key);
    if (nParam < 0) {
        *error = "no setting item has the key " + std::string(option.key);
        return false;
    }
    bool boolean = false;
    const std::vector<Choice> choices = OfferedChoices(model, nParam, &boolean);
    if (choices.empty()) return true;
    const std::string defaultValue = DefaultChoiceValue(GetRcInfo()->pItems[nParam]);
    const std::string keyword(option.keyword);
    const int order = option.key == "ColorOrMono" ? 10 : option.key == "RResolution" ? 20 : 30;
    std::string defaultKeyword, lines;
    for (const Choice& choice : choices) {
        if (choice.value == defaultValue) defaultKeyword = choice.keyword;
        lines += "*" + keyword + " " + choice.keyword + "/" + choice.label + ": \"" +
                 ChoiceCode(option.key, choice.value) + "\"\n";
        const std::string spec = keyword + "." + choice.keyword + ": \"";
        if (!choice.settings.empty()) *settings += "*QnSetting " + spec + choice.settings + "\"\n";
        if (!choice.baseSettings.empty())
            *settings += "*QnBaseSetting " + spec + choice.baseSettings + "\"\n";
    }
    if (defaultKeyword.empty()) {
        *error = "no PPD choice for the default " + std::string(option.key) + "=" + defaultValue;
        return false;
    }
    *text += "*OpenUI *" + keyword + "/" + std::string(option.label) + ": " +
             (boolean ? "Boolean" : "PickOne") + "\n";
    *text += "*OrderDependency: " + std::to_string(order) + " AnySetup *" + keyword + "\n";
    *text += "*Default" + keyword + ": " + defaultKeyword + "\n" + lines + "*CloseUI: *" + keyword +
             "\n\n";
    return true;
}

// IPP print-quality and the qualities. CUPS marks a preset's choice when a
// job gives print-quality draft or high and no choice of the quality option
// itself (its renderers then render at that quality's resolution). There is
// no preset for normal quality: the scheduler takes every job without
// print-quality for a normal one, and a normal preset would replace the
// queue's default quality in every job. *QnPrintQuality tells rastertoqx
// the choice each IPP value stands for: an explicit print-quality wins over
// a quality option of the job, which may be the queue's default.
std::string QualityPresets() {
    std::string text;
    for (const family::Quality& quality : family::kQualities) {
        const int ipp = quality.nIppPrintQuality;
        if (ipp == 0) continue;
        const std::string name = quality.pszName;
        text += "*QnPrintQuality " + std::to_string(ipp) + ": \"QnQuality=" + name + "\"\n";
        const char* level = ipp == kIppDraftQuality  ? "low"
                            : ipp == kIppHighQuality ? "high"
                                                     : nullptr;
        if (level != nullptr) {
            text += "*APPrinterPreset " + name + "/" + name + ": \"*QnQuality " + name +
                    " com.apple.print.preset.quality " + level + "\"\n";
        }
    }
    return text;
}

std::string Header(const family::Model& model, const std::string& version) {
    const std::string make = family::kMake;
    const std::string name = model.pszDisplayName;
    std::string text = "*PPD-Adobe: \"4.3\"\n";
    text += "*% " + make + " " + name + " for CUPS, with the filter rastertoqx.\n";
    text += "*% Written by the build from the family table (family/Family.h); do not edit.\n";
    text += "*FormatVersion: \"4.3\"\n*FileVersion: \"" + version + "\"\n";
    text += "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n";
    text += "*PCFileName: \"" + name + ".PPD\"\n";
    text += "*Manufacturer: \"" + make + "\"\n*Product: \"(" + name + ")\"\n";
    text += "*ModelName: \"" + make + " " + name + "\"\n";
    text += "*ShortNickName: \"" + make + " " + name + "\"\n";
    text += "*NickName: \"" + make + " " + name + ", rastertoqx " + version + "\"\n";
    text += "*1284DeviceID: \"MFG:" + make + ";MDL:" + name + ";CMD:" + family::kCommandSet +
            ";CLS:PRINTER;DES:" + make + " " + name + ";\"\n";
    text += "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n";
    text += "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n";
    text += "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n";
    text += "*cupsVersion: 2.2\n";
    // The printer makes the copies: the engine prints each page N times in a
    // row, rastertoqx sends the document N times for collated copies.
    text += "*cupsManualCopies: False\n*cupsMaxCopies: " +
            std::to_string(family::FindNumberRange("Copies")->nMax) + "\n";
    text += "*cupsFilter2: \"application/vnd.cups-raster " + std::string(kPrinterType) +
            " 0 rastertoqx\"\n";
    text += "*QnModel: \"" + name + "\"\n\n";
    return text;
}

}  // namespace

bool PpdText(const family::Model& model, const std::string& version, std::string* text,
             std::string* error) {
    ResetRcInfo();
    *text = Header(model, version);
    std::string settings;
    if (!PaperSections(text, &settings, error)) return false;
    for (const PpdOption& option : kOptions)
        if (!OptionSection(model, option, text, &settings, error)) return false;
    *text += QualityPresets();
    *text += "\n*% The resource-file settings of the choices.\n" + settings + "\n";
    *text += "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
    *text += "*% End of " + std::string(model.pszDisplayName) + ".ppd\n";
    return true;
}

}  // namespace qn::data
