// What a job asks for, in IPP's terms, and the settings of the engine's
// resource file it becomes: the paper (media, media-col), the quality
// (the raster's resolution with print-quality and print-content-optimize),
// colour or monochrome, tray, media type, copies and the vendor options.
// Independent of the framework, so that every mapping can be tested alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "family/Family.h"
#include "printer-app/EngineSettings.h"
#include "printer-app/MediaTable.h"

namespace qn::papp {

enum class ColorRequest { kColor, kMonochrome, kAuto };

struct JobRequest {
    std::string sMediaName;  // PWG name, may be empty
    int nMediaWidth = 0;     // hundredths of a millimetre
    int nMediaLength = 0;
    MediaMargins margins;
    std::string sMediaSource;  // media-source, may be empty
    std::string sMediaType;    // media-type, may be empty
    int nXdpi = 0;             // the pages' resolution
    int nYdpi = 0;
    int nPrintQuality = 4;       // 3 draft, 4 normal, 5 high
    bool bPhotoContent = false;  // print-content-optimize=photo
    ColorRequest eColor = ColorRequest::kColor;
    bool bGrayPages = false;  // the pages hold no colour (auto takes monochrome)
    int nCopies = 1;
    bool bCollate = false;
    std::vector<std::pair<std::string, std::string>> aVendor;  // vendor attribute, IPP value
};

struct JobPlan {
    const MediaEntry* pMedia = nullptr;
    const family::Quality* pQuality = nullptr;
    std::vector<Setting> aSettings;  // resource-file settings, Copies and Collate last
    // The copies: the engine's own (each page repeated in a row, at most
    // kEngineCopies) or the job sent again, whole (collated) or page by page.
    int nEngineCopies = 1;
    bool bEngineCollate = false;
    int nJobPasses = 1;    // times the whole job is sent
    int nPageRepeats = 1;  // times each page is sent in a row
    // The printable area at the pages' resolution.
    int nDpi = 0;
    int nWidth = 0;
    int nHeight = 0;
};

// The one paper source of a model without trays.
inline constexpr const char* kSingleSource = "main";

// The most copies the engine makes of a page by itself.
int EngineCopyLimit();

// The quality that prints pages of this resolution at this print-quality,
// or null when no quality takes pages of that resolution.
const family::Quality* QualityFor(int nXdpi, int nYdpi, int nPrintQuality, bool bPhotoContent);

// The plan for a model; false with a reason a user can act on.
bool PlanJob(const family::Model& model, const JobRequest& request, JobPlan* plan,
             std::string* reason);

}  // namespace qn::papp
