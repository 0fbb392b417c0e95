// A fuzzed job's settings from the control bytes, written as a resource file and paper information.
#include "fuzz/FuzzJob.h"

#include <string>

#include "filter/InputStream.h"
#include "filter/JobSettings.h"
#include "src_header/qnfiletool.h"

namespace qn::fuzz {

namespace {

bool LoadFuzzJob(ControlBytes& control, const JobLimits& limits, JobInfo* job) {
    static MemoryFile rcFile("rc");
    static MemoryFile paperInfo("paperinf");
    ResetRcInfo();
    const RcInfo* rc = GetRcInfo();
    std::string text = "[QX121]\n";
    std::string paper = "A4";
    for (int i = 0; i < rc->nItemCount; ++i) {
        const ParamItem& item = rc->pItems[i];
        if (GetParamType(i, rc) == kKindSelection) {
            const char* value = item.ppszValue[control.Pick(static_cast<unsigned>(item.nCount))];
            if (i == kParamPaperType) paper = value;
            text += std::string(item.pszKey) + "=" + value + "\n";
        } else if (GetParamType(i, rc) == kKindNumerical) {
            // Copies run from 1 to nMaxCopies, other numbers from -50 to 50: byte 200 gives 200 %
            // 101 - 50 = 49.
            const int value =
                i == kParamCopies
                    ? 1 + static_cast<int>(control.Pick(static_cast<unsigned>(limits.nMaxCopies)))
                    : static_cast<int>(control.Pick(101)) - 50;
            text += std::string(item.pszKey) + "=" + std::to_string(value) + "\n";
        }
    }
    const auto dimension = [&control](int nMax) {
        // Read in its own statement, because | fixes no order for its operands. Bytes 0x12 and
        // 0x34 make 4660, so nMax 640 gives 1 + 4660 % 640 = 181; nMax must not be 0.
        const unsigned hi = control.Next();
        return 1 + static_cast<int>((hi << 8 | control.Next()) % static_cast<unsigned>(nMax));
    };
    const int width = dimension(limits.nMaxWidth600);
    const int height = dimension(limits.nMaxHeight600);
    rcFile.Set(text);
    paperInfo.Set(paper + ":fuzzed paper\t" + std::to_string(width) + "\t" +
                  std::to_string(height) + "\n");
    *job = JobInfo{};
    job->pszRcPath = rcFile.Path();
    job->pszPaperInfPath = paperInfo.Path();
    return LoadJobSettings(job) == ERR_NONE;
}

}  // namespace

bool PrepareFuzzJob(const std::uint8_t* data, std::size_t size, const JobLimits& limits,
                    JobInfo* job) {
    static MemoryFile pages("pages");
    // Moves data and size past the control bytes, so pages.Set stores just the rest.
    ControlBytes control(data, size, kJobControlBytes);
    if (!LoadFuzzJob(control, limits, job)) return false;
    pages.Set(data, size);
    job->pInput = OpenInputStream(pages.Path());
    QN_FUZZ_CHECK(job->pInput != nullptr);
    return true;
}

void InitializeFuzzJobs(bool bDiscardOutput) {
    if (bDiscardOutput) DiscardStandardOutput();
    UsePrivateTmpDir();
}

}  // namespace qn::fuzz
