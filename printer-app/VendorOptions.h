// The per-job settings that IPP has no attribute for, offered as vendor
// attributes of their own ("quarnel-halftoning=dither" in a job,
// "quarnel-halftoning-default" on the printer, a field on the web page).
// Each stands for one item of the settings library: its choices are the
// item's values (IPP keywords in lower case, true/false for OFF/ON items,
// numbers in steps of 5 for numerical items), its default the item's built-in
// default, which is what the model's default resource file holds.
#pragma once

#include <cups/cups.h>

#include <optional>
#include <span>
#include <string>

#include "printer-app/EngineSettings.h"

namespace qn::papp {

enum class VendorKind { kKeyword, kBoolean, kNumber };

struct VendorOption {
    const char* pszName;   // IPP attribute name
    const char* pszLabel;  // what the web page calls it
    int nParam;            // the settings item it sets
};

std::span<const VendorOption> VendorOptions();

VendorKind KindOf(const VendorOption& option);

// The IPP value of the item's default ("dither", "true", "0").
std::string DefaultIppValue(const VendorOption& option);

// The resource-file setting for an IPP value, or nothing when the value is
// not one the option offers.
std::optional<Setting> SettingFor(const VendorOption& option, const std::string& ippValue);

// "quarnel-halftoning-supported" and "-default" for every option, added to `attrs`.
void AddVendorAttributes(ipp_t* attrs);

// The web page's labels: "name" = "label" and "name.keyword" = "label" lines
// of a strings file.
std::string VendorStrings();

}  // namespace qn::papp
