// Parsing inkfilter's command line into the job record.
#include "filter/CommandLine.h"

#include <cstring>

#include "engine/setup/JobInfo.h"
#include "filter/InputStream.h"
#include "src_header/qnfiletool.h"

namespace qn {

int ParseCommandLine(int argc, char** argv, JobInfo* job) {
    job->pInput = StandardInputStream();
    job->pszPaperInfPath = nullptr;
    job->pszRcPath = nullptr;
    bool haveStream = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option's value is taken as it stands, even when it looks like an
        // option itself; a repeated option replaces the earlier value.
        if (std::strcmp(arg, "-pi") == 0) {
            job->pszPaperInfPath = i + 1 < argc ? argv[++i] : nullptr;
            continue;
        }
        if (std::strcmp(arg, "-rc") == 0) {
            job->pszRcPath = i + 1 < argc ? argv[++i] : nullptr;
            continue;
        }
        if (haveStream) return ReportError(ERR_INVALID_OPTION, arg);
        InputStream* stream = OpenInputStream(arg);
        if (stream == nullptr) return ReportError(ERR_OPEN_FILE, arg);
        job->pInput = stream;
        haveStream = true;
    }
    if (job->pszPaperInfPath == nullptr || job->pszRcPath == nullptr) {
        return ReportError(ERR_INVALID_OPTION, nullptr);
    }
    return ERR_NONE;
}

}  // namespace qn
