// What a job asks for: the PPD's defaults, overridden by the job's options
// (PPD option names and the IPP names media, print-color-mode, print-quality
// and collate, all through CUPS' own marking of the PPD), turned into the
// settings of the model's resource file through the PPD's *QnSetting
// attributes, and checked against the settings library's item table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cups/PageGeometry.h"

struct ppd_file_s;  // libcups' PPD, as <cups/ppd.h> declares it

namespace qn::rastertoqx {

struct JobPlan {
    std::string sModel;  // display name, the resource file's header: "QX121"
    // Resource-file settings in the order the PPD gives them (key, value).
    std::vector<std::pair<std::string, std::string>> aSettings;
    std::string sPaperType;         // PaperType value name: "A4", "QnA4_B"
    std::string sPaperDescription;  // text for the paper-information line
    PrintableArea area;
    int nResolutionInner = 1;  // inner number of RResolution: 0 Draft .. 5 Highest
    bool bCollate = false;     // collated copies asked for
    int nEngineMaxCopies = 1;  // the printer's own copies (*cupsMaxCopies), within 16 bits
};

// The queue's PPD, read once for any number of jobs.
class QueuePpd {
  public:
    QueuePpd() = default;
    ~QueuePpd();
    QueuePpd(const QueuePpd&) = delete;
    QueuePpd& operator=(const QueuePpd&) = delete;
    // False with a reason an administrator can act on.
    bool Open(const char* pszPath, std::string* reason);
    // The plan of a job with these options (argv[5] of the filter) on the
    // PPD's defaults. False with a reason a user or administrator can act on.
    bool Plan(const char* pszOptions, JobPlan* plan, std::string* reason);

  private:
    ::ppd_file_s* pPpd_ = nullptr;
    std::string sPath_;
};

// Opens the PPD at `pszPpdPath` and plans the job there.
bool LoadJobPlan(const char* pszPpdPath, const char* pszOptions, JobPlan* plan,
                 std::string* reason);

// Applies the plan's settings, then the engine's copies and collation, to the process's
// settings record and names the model in it, ready for WriteRcFile. False
// with a reason when a setting is not one the printer knows.
bool ApplyJobPlan(const JobPlan& plan, int nCopies, bool bCollate, std::string* reason);

}  // namespace qn::rastertoqx
