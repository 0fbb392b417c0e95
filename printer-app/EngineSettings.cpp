// Access to the settings library's record for the Printer Application's jobs.
#include "printer-app/EngineSettings.h"

#include <cstdio>
#include <cstdlib>

namespace qn::papp {

namespace {

std::mutex g_recordLock;

int ItemOfKey(const std::string& key) {
    const RcInfo* rc = GetRcInfo();
    for (int i = 0; i < rc->nItemCount && i < kItemCount; ++i) {
        if (key == rc->pItems[i].pszKey) return i;
    }
    return -1;
}

// A decimal number that fits the item's 16 bits.
bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && value >= -32768 && value <= 32767;
}

}  // namespace

SettingsRecord::SettingsRecord() : lock_(g_recordLock) {
    ResetRcInfo();
}

bool SettingsRecord::Set(const Setting& setting) {
    const int index = ItemOfKey(setting.first);
    if (index < 0) return false;
    RcInfo* rc = GetRcInfo();
    if (GetParamType(index, rc) == kKindNumerical) {
        return IsNumber(setting.second) &&
               SetNumericalParam(index, setting.second.c_str(), rc, 0) == 0;
    }
    return SetSelectionParam(index, setting.second.c_str(), rc, 0) == 0;
}

std::string DefaultValue(int nParam) {
    SettingsRecord record;
    const ParamItem& item = record.Item(nParam);
    if (GetParamType(nParam, record.Record()) == kKindNumerical) return std::to_string(item.nValue);
    return item.nIndex >= 0 ? item.ppszValue[item.nIndex] : "";
}

bool WriteJobResourceFile(const std::string& path, const std::string& modelName,
                          const std::vector<Setting>& settings, std::string* reason) {
    SettingsRecord record;
    std::snprintf(record.Record()->szPrinterName, sizeof record.Record()->szPrinterName, "%s",
                  modelName.c_str());
    for (const Setting& setting : settings) {
        if (!record.Set(setting)) {
            *reason = "The job asks for " + setting.first + "=" + setting.second +
                      ", which the printer does not know.";
            return false;
        }
    }
    if (WriteRcFile(path.c_str(), record.Record()) != 0) {
        *reason = "The job's resource file " + path + " cannot be written.";
        return false;
    }
    return true;
}

}  // namespace qn::papp
