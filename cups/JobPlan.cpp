// What a job asks for, read from the PPD marked with the job's options.
#include "cups/JobPlan.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cups/StatusLines.h"
#include "src_header/qnfiletool.h"

namespace qn::rastertoqx {

namespace {

// The PPD and the job's options for the time of the lookups.
class MarkedPpd {
  public:
    ~MarkedPpd() {
        if (pPpd_ != nullptr) ppdClose(pPpd_);
        cupsFreeOptions(nOptions_, pOptions_);
    }
    bool Open(const char* pszPath, std::string* reason) {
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
    void Mark(const char* pszOptions) {
        ppdMarkDefaults(pPpd_);
        nOptions_ = cupsParseOptions(pszOptions, 0, &pOptions_);
        cupsMarkOptions(pPpd_, nOptions_, pOptions_);
    }
    ppd_file_t* Ppd() const { return pPpd_; }

  private:
    ppd_file_t* pPpd_ = nullptr;
    int nOptions_ = 0;
    cups_option_t* pOptions_ = nullptr;
};

// The "Key=Value" of a choice, or null when the PPD gives none.
const char* SettingOf(ppd_file_t* ppd, const char* pszOption, const char* pszChoice) {
    const std::string spec = std::string(pszOption) + "." + pszChoice;
    ppd_attr_t* attr = ppdFindAttr(ppd, "QnSetting", spec.c_str());
    return attr != nullptr ? attr->value : nullptr;
}

bool SplitSetting(const char* pszSetting, std::string* key, std::string* value) {
    const char* eq = pszSetting != nullptr ? std::strchr(pszSetting, '=') : nullptr;
    if (eq == nullptr || eq == pszSetting || eq[1] == '\0') return false;
    key->assign(pszSetting, eq);
    value->assign(eq + 1);
    return true;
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
    if (digits == 0 || digits > 5) return false;
    for (std::size_t i = text.size() - digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= -32768 && value <= 32767;
}

bool SetItem(const std::string& key, const std::string& value, std::string* reason) {
    const int index = ItemIndex(key);
    RcInfo* rc = GetRcInfo();
    bool ok = false;
    if (index >= 0 && GetParamType(index, rc) == kKindNumerical) {
        ok = IsSettingNumber(value) && SetNumericalParam(index, value.c_str(), rc, 0) == 0;
    } else if (index >= 0) {
        ok = SetSelectionParam(index, value.c_str(), rc, 0) == 0;
    }
    if (!ok)
        *reason = "The printer's PPD file sets " + key + "=" + value +
                  ", which the printer does not know.";
    return ok;
}

// The chosen paper: its printable area from ImageableArea, to the 600-dpi dot.
bool ReadPaper(ppd_file_t* ppd, JobPlan* plan, std::string* reason) {
    ppd_size_t* size = ppdPageSize(ppd, nullptr);
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, "PageSize");
    const char* setting = choice != nullptr ? SettingOf(ppd, "PageSize", choice->choice) : nullptr;
    std::string key;
    if (size == nullptr || !SplitSetting(setting, &key, &plan->sPaperType) || key != "PaperType") {
        *reason = std::string("The paper size ") + (choice != nullptr ? choice->choice : "(none)") +
                  " is not one this printer offers.";
        return false;
    }
    const double width = (size->right - size->left) * 600.0 / 72.0;
    const double height = (size->top - size->bottom) * 600.0 / 72.0;
    if (!(width >= 1 && height >= 1 && width < 32768 && height < 32768 && size->left >= 0 &&
          size->top <= size->length)) {
        *reason = std::string("The printer's PPD file gives the paper ") + choice->choice +
                  " an impossible printable area.";
        return false;
    }
    plan->area.nWidth600 = static_cast<int>(std::lround(width));
    plan->area.nHeight600 = static_cast<int>(std::lround(height));
    plan->area.fLeft = size->left;
    plan->area.fTop = size->length - size->top;
    plan->sPaperDescription = choice->text;
    for (char& c : plan->sPaperDescription) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // one line, no tab
    }
    return true;
}

}  // namespace

bool LoadJobPlan(const char* pszPpdPath, const char* pszOptions, JobPlan* plan,
                 std::string* reason) {
    if (pszPpdPath == nullptr || *pszPpdPath == '\0') {
        *reason = "No PPD file was given to the filter (environment variable PPD).";
        return false;
    }
    MarkedPpd marked;
    if (!marked.Open(pszPpdPath, reason)) return false;
    marked.Mark(pszOptions);
    ppd_file_t* ppd = marked.Ppd();

    ppd_attr_t* model = ppdFindAttr(ppd, "QnModel", nullptr);
    if (model == nullptr || model->value == nullptr ||
        FindModelByDisplayName(model->value) == nullptr) {
        *reason = std::string("The printer's PPD file ") + pszPpdPath +
                  " is not one of the Quarnel QX driver (no known *QnModel).";
        return false;
    }
    plan->sModel = model->value;
    ppd_attr_t* maxCopies = ppdFindAttr(ppd, "cupsMaxCopies", nullptr);
    plan->nMaxCopies =
        maxCopies != nullptr && maxCopies->value != nullptr ? std::atoi(maxCopies->value) : 1;
    if (!ReadPaper(ppd, plan, reason)) return false;

    for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr;
         option = ppdNextOption(ppd)) {
        if (std::strcmp(option->keyword, "PageRegion") == 0) continue;  // PageSize's twin
        ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option->keyword);
        if (choice == nullptr) continue;
        const char* setting = SettingOf(ppd, option->keyword, choice->choice);
        std::string key;
        std::string value;
        if (setting == nullptr) {
            ReportDebugLine("option %s=%s is not the printer's; ignored", option->keyword,
                            choice->choice);
            continue;
        }
        if (!SplitSetting(setting, &key, &value)) {
            *reason = std::string("The printer's PPD file has a damaged setting for ") +
                      option->keyword + "=" + choice->choice + ".";
            return false;
        }
        ReportDebugLine("%s=%s sets %s=%s", option->keyword, choice->choice, key.c_str(),
                        value.c_str());
        if (key == "Collate") {
            plan->bCollate = value == "ON";
            continue;  // the copies decide the engine's own Collate
        }
        plan->aSettings.emplace_back(key, value);
    }
    // The quality decides the raster's resolution: check it now, with the rest.
    if (!ApplyJobPlan(*plan, 1, false, reason)) return false;
    plan->nResolutionInner = GetPjpInnerValue(kParamResolution, GetRcInfo());
    return true;
}

bool ApplyJobPlan(const JobPlan& plan, int nCopies, bool bCollate, std::string* reason) {
    ResetRcInfo();
    RcInfo* rc = GetRcInfo();
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", plan.sModel.c_str());
    for (const auto& [key, value] : plan.aSettings) {
        if (key == "Copies" || !SetItem(key, value, reason)) {
            if (key == "Copies") *reason = "The printer's PPD file sets the copies itself.";
            return false;
        }
    }
    if (!SetItem("PaperType", plan.sPaperType, reason)) return false;
    rc->pItems[kParamCopies].nValue = static_cast<std::int16_t>(nCopies);
    return SetItem("Collate", bCollate ? "ON" : "OFF", reason);
}

}  // namespace qn::rastertoqx
