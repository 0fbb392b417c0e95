// The job plan: the PPD marked with the job's options, turned into resource-file settings.
#include "cups/JobPlan.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cups/StatusLines.h"
#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"

namespace qn::rastertoqx {

namespace {

using Setting = std::pair<std::string, std::string>;  // key, value

// The attribute `pszName` of a choice, or null when the PPD gives none.
const char* ChoiceAttribute(ppd_file_t* ppd, const char* pszName, const char* pszOption,
                            const char* pszChoice) {
    const std::string spec = std::string(pszOption) + "." + pszChoice;
    ppd_attr_t* attr = ppdFindAttr(ppd, pszName, spec.c_str());
    return attr != nullptr ? attr->value : nullptr;
}

// "Key=Value Key=Value": false when a word is not Key=Value.
bool SplitSettings(const char* pszText, std::vector<Setting>* settings) {
    settings->clear();
    const std::string text = pszText != nullptr ? pszText : "";
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) return false;
        settings->emplace_back(word.substr(0, eq), word.substr(eq + 1));
        at = end;
    }
    return !settings->empty();
}

int ItemIndex(const std::string& key) {
    const RcInfo* rc = GetRcInfo();
    for (int i = 0; i < rc->nItemCount && i < kItemCount; ++i) {
        if (key == rc->pItems[i].pszKey) return i;
    }
    return -1;
}

// A decimal integer ("-15", "20") that fits the record's 16-bit value.
bool IsSettingNumber(const std::string& text) {
    const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
    // Five digits keep strtol far from overflow and still admit "-32768". "40000" passes here and
    // fails the range test below; a lone "-", "+5" and "000001" are refused.
    if (digits == 0 || digits > 5) return false;
    for (std::size_t i = text.size() - digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= -32768 && value <= 32767;
}

// Whether the model offers the value of a selection setting: its trays for
// PaperSource, every known value of the others.
bool OffersValue(const family::Model& model, int nIndex, const std::string& value) {
    if (nIndex != kParamPaperSource) return true;
    for (const family::Tray& tray : family::OfferedTrays(model))
        if (value == tray.pszName) return true;
    return false;
}

// Sets one item as the printer's function list allows it: a value it knows
// and the model offers, a number inside the range.
bool SetItem(const family::Model& model, const std::string& key, const std::string& value,
             std::string* reason) {
    const int index = ItemIndex(key);
    RcInfo* rc = GetRcInfo();
    const std::string setting = "The printer's PPD file sets " + key + "=" + value;
    if (index >= 0 && GetParamType(index, rc) == kKindNumerical) {
        const family::NumberRange* range = family::FindNumberRange(key);
        if (!IsSettingNumber(value) || range == nullptr) {
            *reason = setting + ", which the printer does not know.";
            return false;
        }
        const long number = std::strtol(value.c_str(), nullptr, 10);
        if (number < range->nMin || number > range->nMax) {
            *reason = setting + ", outside the printer's range of " + std::to_string(range->nMin) +
                      " to " + std::to_string(range->nMax) + ".";
            return false;
        }
        return SetNumericalParam(index, value.c_str(), rc, 0) == 0;
    }
    if (index < 0 || SetSelectionParam(index, value.c_str(), rc, 0) != 0) {
        *reason = setting + ", which the printer does not know.";
        return false;
    }
    if (!OffersValue(model, index, value)) {
        *reason = setting + ", which the " + model.pszDisplayName + " does not offer.";
        return false;
    }
    return true;
}

// The chosen paper: the engine's printable area from the family (for a
// borderless paper its bleed), placed on the sheet where the PPD's
// ImageableArea puts the renderer's page; a borderless paper's bleed lies
// evenly around its sheet.
bool ReadPaper(ppd_file_t* ppd, JobPlan* plan, std::string* reason) {
    ppd_size_t* size = ppdPageSize(ppd, nullptr);
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, "PageSize");
    std::vector<Setting> settings;
    const family::Paper* paper = nullptr;
    if (size != nullptr && choice != nullptr &&
        SplitSettings(ChoiceAttribute(ppd, "QnSetting", "PageSize", choice->choice), &settings) &&
        settings.size() == 1 && settings[0].first == "PaperType") {
        plan->sPaperType = settings[0].second;
        paper = family::FindOfferedPaper(plan->sPaperType);
    }
    if (paper == nullptr) {
        *reason = std::string("The paper size ") + (choice != nullptr ? choice->choice : "(none)") +
                  " is not one this printer offers.";
        return false;
    }
    const bool sound = std::isfinite(size->left) && std::isfinite(size->top) &&
                       std::isfinite(size->width) && std::isfinite(size->length) &&
                       size->left >= 0 && size->top <= size->length && size->width > 0 &&
                       size->width < 72 * 40 && size->length > 0 && size->length < 72 * 40;
    if (!sound) {
        *reason = std::string("The printer's PPD file gives the paper ") + choice->choice +
                  " an impossible printable area.";
        return false;
    }
    PrintableArea& area = plan->area;
    area.nWidth600 = family::PrintableWidthDots(*paper);
    area.nHeight600 = family::PrintableHeightDots(*paper);
    area.bBleed = family::IsBorderless(*paper);
    if (area.bBleed) {
        area.fLeft = (size->width - area.nWidth600 * 72.0 / 600) / 2;
        area.fTop = (size->length - area.nHeight600 * 72.0 / 600) / 2;
    } else {
        area.fLeft = size->left;
        area.fTop = size->length - size->top;
    }
    plan->sPaperDescription = choice->text;
    for (char& c : plan->sPaperDescription) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // one line, no tab
    }
    return true;
}

// The IPP print-quality a job gives: "3", "4" or "5", or null. The
// scheduler passes it on as cupsPrintQuality (Draft, Normal, High), and
// libcups keeps only the later of the two names.
const char* IppPrintQuality(int count, cups_option_t* options) {
    if (const char* value = cupsGetOption("print-quality", count, options)) return value;
    const char* named = cupsGetOption("cupsPrintQuality", count, options);
    if (named == nullptr) return nullptr;
    if (strcasecmp(named, "Draft") == 0) return "3";
    if (strcasecmp(named, "Normal") == 0) return "4";
    if (strcasecmp(named, "High") == 0) return "5";
    return nullptr;
}

// The job's options as CUPS marks them, with an explicit IPP print-quality
// put in the place of any quality option of the job: the scheduler puts a
// queue's default option into every job, and the IPP value the client gave
// must win over it. (CUPS' own presets for print-quality give way to any
// option of the same name in the job.)
void MarkOptions(ppd_file_t* ppd, const char* pszOptions) {
    ppdMarkDefaults(ppd);
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(pszOptions, 0, &options);
    const char* quality = IppPrintQuality(count, options);
    ppd_attr_t* stands = quality != nullptr ? ppdFindAttr(ppd, "QnPrintQuality", quality) : nullptr;
    if (stands != nullptr && stands->value != nullptr) {
        cups_option_t* choice = nullptr;
        const int n = cupsParseOptions(stands->value, 0, &choice);
        for (int i = 0; i < n; ++i) {
            ReportDebugLine("print-quality=%s stands for %s=%s", quality, choice[i].name,
                            choice[i].value);
            count = cupsAddOption(choice[i].name, choice[i].value, count, &options);
        }
        cupsFreeOptions(n, choice);
    }
    cupsMarkOptions(ppd, count, options);
    cupsFreeOptions(count, options);
}

// The settings of every marked choice: its own (*QnSetting), which no other
// choice may contradict, and its base ones (*QnBaseSetting), which hold
// where no other choice sets the key.
bool CollectSettings(ppd_file_t* ppd, JobPlan* plan, std::string* reason) {
    std::map<std::string, std::pair<std::string, std::string>> own;  // key: value, from
    std::vector<Setting> ordered;
    std::vector<Setting> base;
    // The keywords first: finding an option moves the walk's place in the
    // option list to the first option of that keyword, so a walk that finds
    // as it goes never ends on a PPD that repeats a keyword.
    std::vector<std::string> keywords;
    for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr;
         option = ppdNextOption(ppd)) {
        if (std::strcmp(option->keyword, "PageRegion") == 0) continue;  // PageSize's twin
        if (std::find(keywords.begin(), keywords.end(), option->keyword) == keywords.end()) {
            keywords.emplace_back(option->keyword);
        }
    }
    for (const std::string& keyword : keywords) {
        ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword.c_str());
        if (choice == nullptr) continue;
        const std::string from = keyword + "=" + choice->choice;
        const char* mine = ChoiceAttribute(ppd, "QnSetting", keyword.c_str(), choice->choice);
        const char* under = ChoiceAttribute(ppd, "QnBaseSetting", keyword.c_str(), choice->choice);
        if (mine == nullptr && under == nullptr) {
            ReportDebugLine("%s sets nothing", from.c_str());
            continue;
        }
        std::vector<Setting> settings;
        std::vector<Setting> baseSettings;
        if ((mine != nullptr && !SplitSettings(mine, &settings)) ||
            (under != nullptr && !SplitSettings(under, &baseSettings))) {
            *reason = "The printer's PPD file has a damaged setting for " + from + ".";
            return false;
        }
        for (const auto& [key, value] : settings) {
            const auto it = own.find(key);
            if (it != own.end() && it->second.first != value) {
                *reason = "The printer's PPD file sets " + key + "=" + it->second.first + " for " +
                          it->second.second + " and " + key + "=" + value + " for " + from + ".";
                return false;
            }
            if (it == own.end()) ordered.emplace_back(key, value);
            own[key] = {value, from};
            ReportDebugLine("%s sets %s=%s", from.c_str(), key.c_str(), value.c_str());
        }
        base.insert(base.end(), baseSettings.begin(), baseSettings.end());
    }
    for (const auto& [key, value] : base) {
        if (own.count(key) != 0) continue;
        own[key] = {value, "the document type"};
        ordered.emplace_back(key, value);
        ReportDebugLine("%s=%s (base setting)", key.c_str(), value.c_str());
    }
    for (const auto& [key, value] : ordered) {
        if (key == "Collate") {
            plan->bCollate = value == "ON";  // the copies decide the engine's own Collate
        } else if (key != "PaperType") {
            plan->aSettings.emplace_back(key, value);
        }
    }
    return true;
}

}  // namespace

QueuePpd::~QueuePpd() {
    if (pPpd_ != nullptr) ppdClose(pPpd_);
}

bool QueuePpd::Open(const char* pszPath, std::string* reason) {
    if (pszPath == nullptr || *pszPath == '\0') {
        *reason = "No PPD file was given to the filter (environment variable PPD).";
        return false;
    }
    sPath_ = pszPath;
    pPpd_ = ppdOpenFile(pszPath);
    if (pPpd_ == nullptr) {
        int line = 0;
        const ppd_status_t status = ppdLastError(&line);
        *reason = std::string("The printer's PPD file ") + pszPath +
                  " cannot be used: " + ppdErrorString(status) +
                  (line > 0 ? " on line " + std::to_string(line) : "") + ".";
        return false;
    }
    return true;
}

bool LoadJobPlan(const char* pszPpdPath, const char* pszOptions, JobPlan* plan,
                 std::string* reason) {
    QueuePpd ppd;
    return ppd.Open(pszPpdPath, reason) && ppd.Plan(pszOptions, plan, reason);
}

bool QueuePpd::Plan(const char* pszOptions, JobPlan* plan, std::string* reason) {
    *plan = JobPlan{};
    ppd_file_t* ppd = pPpd_;
    MarkOptions(ppd, pszOptions);

    ppd_attr_t* model = ppdFindAttr(ppd, "QnModel", nullptr);
    if (model == nullptr || model->value == nullptr ||
        FindModelByDisplayName(model->value) == nullptr) {
        *reason = "The printer's PPD file " + sPath_ +
                  " is not one of the Quarnel QX driver (no known *QnModel).";
        return false;
    }
    plan->sModel = model->value;
    // More copies than the resource file's 16-bit Copies holds are never
    // the engine's: the filter repeats the pages instead.
    ppd_attr_t* maxCopies = ppdFindAttr(ppd, "cupsMaxCopies", nullptr);
    const long printerCopies =
        maxCopies != nullptr && maxCopies->value != nullptr ? std::atol(maxCopies->value) : 1;
    plan->nEngineMaxCopies = static_cast<int>(std::clamp<long>(printerCopies, 1, INT16_MAX));
    if (!ReadPaper(ppd, plan, reason) || !CollectSettings(ppd, plan, reason)) return false;
    // The quality decides the raster's resolution: check it now, with the rest.
    if (!ApplyJobPlan(*plan, 1, false, reason)) return false;
    plan->nResolutionInner = GetPjpInnerValue(kParamResolution, GetRcInfo());
    return true;
}

bool ApplyJobPlan(const JobPlan& plan, int nCopies, bool bCollate, std::string* reason) {
    ResetRcInfo();
    RcInfo* rc = GetRcInfo();
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", plan.sModel.c_str());
    const family::Model* model = nullptr;
    for (const family::Model& row : family::kModels)
        if (plan.sModel == row.pszDisplayName) model = &row;
    if (model == nullptr) {
        *reason = "The printer's PPD file names the model " + plan.sModel +
                  ", which this driver does not know.";
        return false;
    }
    for (const auto& [key, value] : plan.aSettings) {
        if (key == "Copies") {
            *reason = "The printer's PPD file sets the copies itself.";
            return false;
        }
        if (!SetItem(*model, key, value, reason)) return false;
    }
    if (!SetItem(*model, "PaperType", plan.sPaperType, reason)) return false;
    rc->pItems[kParamCopies].nValue = static_cast<std::int16_t>(nCopies);
    return SetItem(*model, "Collate", bCollate ? "ON" : "OFF", reason);
}

}  // namespace qn::rastertoqx
