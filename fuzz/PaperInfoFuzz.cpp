// The paper-information file as inkfilter reads it, for any paper and
// resolution the resource file can choose: any bytes end in an error code or
// in a page geometry the rest of the job can use.
#include <string>

#include "engine/setup/EngineLimits.h"
#include "engine/setup/JobInfo.h"
#include "filter/JobSettings.h"
#include "fuzz/FuzzSupport.h"
#include "src_header/qnfiletool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile rcFile("rc");
    static qn::fuzz::MemoryFile paperInfo("paperinf");
    qn::fuzz::ControlBytes control(data, size, 2);
    qn::ResetRcInfo();
    const qn::ParamItem* items = qn::GetRcInfo()->pItems;
    const qn::ParamItem& papers = items[qn::kParamPaperType];
    const qn::ParamItem& resolutions = items[qn::kParamResolution];
    const unsigned paper = control.Pick(static_cast<unsigned>(papers.nCount));
    const unsigned resolution = control.Pick(static_cast<unsigned>(resolutions.nCount));
    rcFile.Set(std::string("[QX121]\nPaperType=") + papers.ppszValue[paper] +
               "\nRResolution=" + resolutions.ppszValue[resolution] + "\n");
    paperInfo.Set(data, size);

    qn::JobInfo job{};
    job.pszRcPath = rcFile.Path();
    job.pszPaperInfPath = paperInfo.Path();
    if (qn::LoadJobSettings(&job) != qn::ERR_NONE) return 0;
    // A geometry that loaded is one the driver and the engine can hold.
    QN_FUZZ_CHECK(job.nImageWidth > 0 && job.nImageWidth <= qn::MaxImageWidth(job.nResolution));
    QN_FUZZ_CHECK(job.nImageHeight > 0);
    QN_FUZZ_CHECK(job.nLineBytes == job.nImageWidth * 3);
    return 0;
}
