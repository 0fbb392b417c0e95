// The settings library's one settings record, shared by every job of the
// Printer Application: each use holds a lock and starts from the built-in
// defaults, since jobs of different printers run on threads side by side.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src_header/qnfiletool.h"

namespace qn::papp {

// A resource-file setting: key and value as the file writes them.
using Setting = std::pair<std::string, std::string>;

class SettingsRecord {
  public:
    SettingsRecord();  // locks and resets the record to the built-in defaults
    SettingsRecord(const SettingsRecord&) = delete;
    SettingsRecord& operator=(const SettingsRecord&) = delete;

    RcInfo* Record() const { return GetRcInfo(); }
    const ParamItem& Item(int nParam) const { return GetRcInfo()->pItems[nParam]; }

    // Sets a setting by its key, as the resource-file reader would, but only
    // to a value the item knows. False otherwise.
    bool Set(const Setting& setting);

  private:
    std::unique_lock<std::mutex> lock_;
};

// The built-in default of an item: its value name, or its number as text.
std::string DefaultValue(int nParam);

// Writes the job's resource file (header `modelName`, then every item) with
// the settings applied in order. False with a reason.
bool WriteJobResourceFile(const std::string& path, const std::string& modelName,
                          const std::vector<Setting>& settings, std::string* reason);

}  // namespace qn::papp
