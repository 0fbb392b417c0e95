// IPP job attributes mapped onto the engine's resource-file settings.
#include "printer-app/JobPlan.h"

#include <string_view>

#include "family/FamilyLookups.h"
#include "printer-app/VendorOptions.h"

namespace qn::papp {

namespace {

constexpr int kIppDraft = 3;
constexpr int kIppHigh = 5;

// At 600 dpi four qualities share the pages' resolution; print-quality
// picks among them, and photo content turns the highest into Photo (two
// passes instead of five).
struct FineQuality {
    int nPrintQuality;
    bool bPhoto;
    const char* pszQuality;
};
constexpr FineQuality kAt600[] = {
    {kIppDraft, false, "Normal"}, {kIppDraft, true, "Normal"},
    {4, false, "Fine"},           {4, true, "Fine"},
    {kIppHigh, false, "Highest"}, {kIppHigh, true, "Photo"},
};

const family::Quality* OnlyQualityAt(int nDpi) {
    const family::Quality* found = nullptr;
    for (const family::Quality& quality : family::kQualities) {
        if (quality.nPageDpi != nDpi) continue;
        if (found != nullptr) return nullptr;  // more than one: print-quality chooses
        found = &quality;
    }
    return found;
}

const char* SourceSetting(const family::Model& model, const std::string& source) {
    for (const family::Tray& tray : family::OfferedTrays(model)) {
        if (source == tray.pszIppSource) return tray.pszName;
    }
    return nullptr;
}

const char* MediaSetting(const std::string& type) {
    for (const family::MediaType* media : family::kOfferedMedia) {
        if (type == media->pszIppType) return media->pszName;
    }
    return nullptr;
}

int Scaled(int nDots600, int nDpi) {
    return nDots600 / (600 / nDpi);
}

void PlanCopies(const JobRequest& request, JobPlan* plan) {
    const int copies = request.nCopies < 1 ? 1 : request.nCopies;
    if (copies == 1) return;
    if (request.bCollate) {
        // The engine prints each page once under Collate ON; the job comes again.
        plan->nEngineCopies = copies <= EngineCopyLimit() ? copies : EngineCopyLimit();
        plan->bEngineCollate = true;
        plan->nJobPasses = copies;
    } else if (copies <= EngineCopyLimit()) {
        plan->nEngineCopies = copies;
    } else {
        plan->nPageRepeats = copies;
    }
}

}  // namespace

int EngineCopyLimit() {
    const family::NumberRange* copies = family::FindNumberRange("Copies");
    return copies != nullptr ? copies->nMax : 1;
}

const family::Quality* QualityFor(int nXdpi, int nYdpi, int nPrintQuality, bool bPhotoContent) {
    if (nXdpi != nYdpi) return nullptr;
    if (const family::Quality* only = OnlyQualityAt(nXdpi)) return only;
    if (nXdpi != 600) return nullptr;
    const int wanted = nPrintQuality < kIppDraft  ? kIppDraft
                       : nPrintQuality > kIppHigh ? kIppHigh
                                                  : nPrintQuality;
    for (const FineQuality& row : kAt600) {
        if (row.nPrintQuality == wanted && row.bPhoto == bPhotoContent) {
            return family::FindQuality(row.pszQuality);
        }
    }
    return nullptr;
}

bool PlanJob(const family::Model& model, const JobRequest& request, JobPlan* plan,
             std::string* reason) {
    *plan = JobPlan{};
    plan->pMedia =
        MatchMedia(request.sMediaName, request.nMediaWidth, request.nMediaLength, request.margins);
    if (plan->pMedia == nullptr) {
        *reason =
            "The paper " +
            (request.sMediaName.empty() ? std::to_string(request.nMediaWidth / 100) + "x" +
                                              std::to_string(request.nMediaLength / 100) + " mm"
                                        : request.sMediaName) +
            " is not one this printer takes.";
        return false;
    }
    plan->pQuality =
        QualityFor(request.nXdpi, request.nYdpi, request.nPrintQuality, request.bPhotoContent);
    if (plan->pQuality == nullptr) {
        *reason = "The pages come at " + std::to_string(request.nXdpi) + "x" +
                  std::to_string(request.nYdpi) +
                  " dpi; the printer takes 150, 300 or 600 dpi, the same across and down.";
        return false;
    }
    std::vector<Setting>& settings = plan->aSettings;
    settings.emplace_back("RResolution", plan->pQuality->pszName);
    settings.emplace_back("PaperType", plan->pMedia->pPaper->pszName);
    const bool mono = request.eColor == ColorRequest::kMonochrome ||
                      (request.eColor == ColorRequest::kAuto && request.bGrayPages);
    settings.emplace_back("ColorOrMono", mono ? "Mono" : "Color");
    const bool anySource =
        request.sMediaSource.empty() || request.sMediaSource == "auto" ||
        (family::OfferedTrays(model).empty() && request.sMediaSource == kSingleSource);
    if (!anySource) {
        const char* source = SourceSetting(model, request.sMediaSource);
        if (source == nullptr) {
            *reason = "The " + std::string(model.pszDisplayName) + " has no paper source " +
                      request.sMediaSource + ".";
            return false;
        }
        settings.emplace_back("PaperSource", source);
    }
    if (!request.sMediaType.empty()) {
        const char* media = MediaSetting(request.sMediaType);
        if (media == nullptr) {
            *reason = "The printer does not print on media of type " + request.sMediaType + ".";
            return false;
        }
        settings.emplace_back("Media", media);
    }
    for (const auto& [name, value] : request.aVendor) {
        for (const VendorOption& option : VendorOptions()) {
            if (name != option.pszName) continue;
            const std::optional<Setting> setting = SettingFor(option, value);
            if (!setting) {
                *reason = "The value " + value + " of " + name + " is not one the printer offers.";
                return false;
            }
            settings.push_back(*setting);
        }
    }
    PlanCopies(request, plan);
    settings.emplace_back("Copies", std::to_string(plan->nEngineCopies));
    settings.emplace_back("Collate", plan->bEngineCollate ? "ON" : "OFF");
    plan->nDpi = plan->pQuality->nPageDpi;
    plan->nWidth = Scaled(family::PrintableWidthDots(*plan->pMedia->pPaper), plan->nDpi);
    plan->nHeight = Scaled(family::PrintableHeightDots(*plan->pMedia->pPaper), plan->nDpi);
    return true;
}

}  // namespace qn::papp
