// The page stream as the filter reads it: page headers, pages of any
// declared size fitted to the printable area, cut pages, copies through the
// spool file, several pages per input; the printer is a stand-in that checks
// and touches every band it is given.
#include <cstdint>

#include "engine/setup/BandBuffers.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "filter/JobDriver.h"
#include "filter/PrinterFuncTable.h"
#include "fuzz/FuzzJob.h"

namespace {

const qn::JobInfo* g_job = nullptr;
unsigned g_touched = 0;

int StartJob(qn::JobInfo* job, qn::PageState* ps) {
    qn::BuildPrintSettings(job, ps);  // the band split the driver reads
    return 0;
}
int EndJob() {
    return 0;
}
int StartPage(qn::JobInfo*, qn::PageState*) {
    return 0;
}
int EndPage(qn::PageState*) {
    return 0;
}
int Abort() {
    return 0;
}

// Every band is one band of whole lines of the printable width.
int Band(qn::JobInfo*, qn::PageState* ps) {
    const std::uint8_t* raster = qn::RasterBuffer();
    const std::size_t size = qn::RasterBufferSize();
    const int lines = ps->wBandIndex == ps->wBandCount - 1 ? ps->wLastBandHeight : qn::kBandLines;
    QN_FUZZ_CHECK(raster != nullptr);
    QN_FUZZ_CHECK(size ==
                  static_cast<std::size_t>(g_job->nLineBytes) * static_cast<std::size_t>(lines));
    for (std::size_t i = 0; i < size; ++i) g_touched += raster[i];
    return 0;
}

void InstallCheckingPrinter() {
    qn::PrinterFuncTable& t = qn::PrinterFunctions();
    t.pfnStartJob = StartJob;
    t.pfnEndJob = EndJob;
    t.pfnStartPage = StartPage;
    t.pfnEndPage = EndPage;
    t.pfnAbort = Abort;
    t.pfnBand = Band;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qn::fuzz::InitializeFuzzJobs(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qn::JobInfo job{};
    if (!qn::fuzz::PrepareFuzzJob(data, size, {2400, 4000, 3}, &job)) return 0;
    g_job = &job;
    const int status = qn::RunPrintJob(&job, InstallCheckingPrinter);
    QN_FUZZ_CHECK(status == 0 || status == 1);
    return 0;
}
