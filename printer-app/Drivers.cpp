// The drivers of the family's models and the capabilities of their printers.
#include "printer-app/Drivers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "family/FamilyLookups.h"
#include "printer-app/JobPlan.h"
#include "printer-app/MediaTable.h"
#include "printer-app/RasterCallbacks.h"
#include "printer-app/VendorOptions.h"

namespace qn::papp {

namespace {

struct DriverText {
    std::string description;  // "Quarnel QX121"
    std::string deviceId;     // "MFG:Quarnel;MDL:QX121;CMD:QXRASTER;"
};

const std::array<DriverText, family::kModelCount>& DriverTexts() {
    static const std::array<DriverText, family::kModelCount> texts = [] {
        std::array<DriverText, family::kModelCount> made;
        for (std::size_t i = 0; i < family::kModelCount; ++i) {
            const family::Model& model = family::kModels[i];
            made[i].description = std::string(family::kMake) + " " + model.pszDisplayName;
            made[i].deviceId = std::string("MFG:") + family::kMake +
                               ";MDL:" + model.pszDisplayName + ";CMD:" + family::kCommandSet + ";";
        }
        return made;
    }();
    return texts;
}

// The pages' resolutions of the qualities, lowest first.
std::vector<int> PageResolutions() {
    std::set<int> dpis;
    for (const family::Quality& quality : family::kQualities) dpis.insert(quality.nPageDpi);
    return {dpis.begin(), dpis.end()};
}

// The resolution the framework takes for a print-quality when a job names
// none: the lowest for draft, the middle one for normal, the highest for high.
int FrameworkResolution(int nPrintQuality, const std::vector<int>& dpis) {
    if (nPrintQuality == IPP_QUALITY_DRAFT) return dpis.front();
    if (nPrintQuality == IPP_QUALITY_NORMAL) return dpis[dpis.size() / 2];
    return dpis.back();
}

// The print-quality whose resolution and mapping give the default
// resource file's quality.
ipp_quality_t DefaultPrintQuality(const std::vector<int>& dpis) {
    const std::string quality = DefaultValue(kParamResolution);
    for (const ipp_quality_t q : {IPP_QUALITY_NORMAL, IPP_QUALITY_DRAFT, IPP_QUALITY_HIGH}) {
        const int dpi = FrameworkResolution(q, dpis);
        const family::Quality* mapped = QualityFor(dpi, dpi, q, false);
        if (mapped != nullptr && quality == mapped->pszName) return q;
    }
    return IPP_QUALITY_NORMAL;
}

const MediaEntry* DefaultMedia() {
    const std::string paper = DefaultValue(kParamPaperType);
    for (const MediaEntry& entry : MediaEntries()) {
        if (paper == entry.pPaper->pszName) return &entry;
    }
    return &MediaEntries().front();
}

const char* DefaultMediaType() {
    const std::string media = DefaultValue(kParamMedia);
    for (const family::MediaType* type : family::kOfferedMedia) {
        if (media == type->pszName) return type->pszIppType;
    }
    return family::kOfferedMedia.front()->pszIppType;
}

// A paper as the framework states it: with the margins it states for every
// paper (it knows one left and right margin and one top and bottom margin
// for all of them, so the largest of the family's, within which every paper
// prints whole).
void SetMediaCol(pappl_media_col_t* col, const MediaEntry& entry, const char* pszSource,
                 const char* pszType, const pappl_pr_driver_data_t& data) {
    *col = pappl_media_col_t{};
    col->size_width = entry.nWidth;
    col->size_length = entry.nLength;
    col->left_margin = col->right_margin = data.left_right;
    col->top_margin = col->bottom_margin = data.bottom_top;
    std::snprintf(col->size_name, sizeof col->size_name, "%s", entry.pszPwgName);
    std::snprintf(col->source, sizeof col->source, "%s", pszSource);
    std::snprintf(col->type, sizeof col->type, "%s", pszType);
}

void FillMedia(const family::Model& model, pappl_pr_driver_data_t* data) {
    for (const MediaEntry& entry : MediaEntries()) {
        if (entry.bBorderless || data->num_media >= PAPPL_MAX_MEDIA) continue;
        data->media[data->num_media++] = entry.pszPwgName;
    }
    // The framework then states every paper also with margins of 0; a paper
    // without a borderless twin (an envelope) asked for so prints bordered.
    data->borderless = true;
    const MediaMargins largest = LargestMargins();
    data->left_right = std::max(largest.nLeft, largest.nRight);
    data->bottom_top = std::max(largest.nTop, largest.nBottom);
    for (const family::Tray& tray : family::OfferedTrays(model)) {
        // The framework offers "auto" by itself.
        if (tray.nInner != 0 && data->num_source < PAPPL_MAX_SOURCE) {
            data->source[data->num_source++] = tray.pszIppSource;
        }
    }
    if (data->num_source == 0) data->source[data->num_source++] = kSingleSource;
    for (const family::MediaType* type : family::kOfferedMedia) {
        if (data->num_type < PAPPL_MAX_TYPE) data->type[data->num_type++] = type->pszIppType;
    }
    const MediaEntry& media = *DefaultMedia();
    const char* type = DefaultMediaType();
    const bool trays = !family::OfferedTrays(model).empty();
    SetMediaCol(&data->media_default, media, trays ? "auto" : kSingleSource, type, *data);
    for (int i = 0; i < data->num_source; ++i) {
        SetMediaCol(&data->media_ready[i], media, data->source[i], type, *data);
    }
}

void FillResolutions(pappl_pr_driver_data_t* data) {
    const std::vector<int> dpis = PageResolutions();
    for (const int dpi : dpis) {
        if (data->num_resolution >= PAPPL_MAX_RESOLUTION) break;
        data->x_resolution[data->num_resolution] = dpi;
        data->y_resolution[data->num_resolution++] = dpi;
    }
    data->quality_default = DefaultPrintQuality(dpis);
    data->x_default = data->y_default = FrameworkResolution(data->quality_default, dpis);
}

// What every printer states that the framework leaves to the driver: one
// rendering intent (the engine's colour tables decide), no preferred
// attributes, and the back of a sheet as it comes (one-sided printers).
void AddFixedAttributes(ipp_t* attrs) {
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
                 "normal");
}

}  // namespace

std::span<pappl_pr_driver_t> DriverList() {
    static std::array<pappl_pr_driver_t, family::kModelCount> drivers = [] {
        std::array<pappl_pr_driver_t, family::kModelCount> made{};
        for (std::size_t i = 0; i < family::kModelCount; ++i) {
            made[i].name = family::kModels[i].pszDirName;
            made[i].description = DriverTexts()[i].description.c_str();
            made[i].device_id = DriverTexts()[i].deviceId.c_str();
            made[i].extension = nullptr;
        }
        return made;
    }();
    return drivers;
}

const family::Model* ModelOfDriver(const char* pszDriverName) {
    if (pszDriverName == nullptr) return nullptr;
    for (const family::Model& model : family::kModels) {
        if (std::strcmp(model.pszDirName, pszDriverName) == 0) return &model;
    }
    return nullptr;
}

const char* DriverForDeviceId(const char* pszDeviceId) {
    if (pszDeviceId == nullptr) return nullptr;
    cups_option_t* pairs = nullptr;
    const int count = papplDeviceParseID(pszDeviceId, &pairs);
    const char* make = cupsGetOption("MANUFACTURER", count, pairs);
    if (make == nullptr) make = cupsGetOption("MFG", count, pairs);
    const char* product = cupsGetOption("MODEL", count, pairs);
    if (product == nullptr) product = cupsGetOption("MDL", count, pairs);
    const char* driver = nullptr;
    if (make != nullptr && product != nullptr && std::strcmp(make, family::kMake) == 0) {
        for (const family::Model& model : family::kModels) {
            if (std::strcmp(product, model.pszDisplayName) == 0) driver = model.pszDirName;
        }
    }
    cupsFreeOptions(count, pairs);
    return driver;
}

const char* AutoAddDriver(const char*, const char*, const char* pszDeviceId, void*) {
    return DriverForDeviceId(pszDeviceId);
}

bool FillDriverData(pappl_system_t* system, const char* pszDriverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
    const family::Model* model = ModelOfDriver(pszDriverName);
    if (model == nullptr) {
        if (system != nullptr) {
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver is named \"%s\".",
                     pszDriverName != nullptr ? pszDriverName : "");
        }
        return false;
    }
    SetRasterCallbacks(data);
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s %s", family::kMake,
                  model->pszDisplayName);
    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO | PAPPL_KIND_ENVELOPE | PAPPL_KIND_POSTCARD;
    data->color_supported =
        PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = DefaultValue(kParamColorOrMono) == "Mono" ? PAPPL_COLOR_MODE_MONOCHROME
                                                                    : PAPPL_COLOR_MODE_COLOR;
    data->content_default = PAPPL_CONTENT_AUTO;
    // IPP/1.1 clients know portrait, landscape and their reverses as defaults.
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    FillResolutions(data);
    FillMedia(*model, data);
    for (const VendorOption& option : VendorOptions()) {
        if (data->num_vendor < PAPPL_MAX_VENDOR) data->vendor[data->num_vendor++] = option.pszName;
    }
    *attrs = ippNew();
    AddVendorAttributes(*attrs);
    AddFixedAttributes(*attrs);
    return true;
}

void PrinterCreated(pappl_printer_t* printer, void*) {
    // Four inks whose levels the printer does not report.
    static constexpr struct {
        pappl_supply_color_t color;
        const char* pszName;
    } kInks[] = {{PAPPL_SUPPLY_COLOR_CYAN, "Cyan Ink"},
                 {PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta Ink"},
                 {PAPPL_SUPPLY_COLOR_YELLOW, "Yellow Ink"},
                 {PAPPL_SUPPLY_COLOR_BLACK, "Black Ink"}};
    pappl_supply_t supplies[std::size(kInks)] = {};
    for (std::size_t i = 0; i < std::size(kInks); ++i) {
        supplies[i].color = kInks[i].color;
        std::snprintf(supplies[i].description, sizeof supplies[i].description, "%s",
                      kInks[i].pszName);
        supplies[i].is_consumed = true;
        supplies[i].level = -1;
        supplies[i].type = PAPPL_SUPPLY_TYPE_INK_CARTRIDGE;
    }
    papplPrinterSetSupplies(printer, static_cast<int>(std::size(kInks)), supplies);
}

}  // namespace qn::papp
