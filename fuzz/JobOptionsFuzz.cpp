// A job as the spooler hands it to the CUPS filter: the copies argument and
// the options (argv[4] and argv[5], the input's first line and the rest),
// with the first page's NumCopies from the control bytes, on the QX121's
// own PPD. Every option text gives a plan the engine can print, and every
// count that is taken is printed exactly: the engine's copies, the filter's
// repeats and the passes multiply to it, and the engine's Copies never wraps.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cups/CopyPlan.h"
#include "cups/JobPlan.h"
#include "fuzz/FuzzSupport.h"
#include "src_header/qnfiletool.h"

#ifndef QN_FUZZ_PPD
#error "QN_FUZZ_PPD must name the QX121's PPD of the build"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qn::fuzz::ControlBytes control(data, size, 4);
    std::uint32_t rasterCopies = 0;
    for (int i = 0; i < 4; ++i) rasterCopies = rasterCopies << 8 | control.Next();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    std::string copiesText = text.substr(0, newline);
    copiesText.resize(std::strlen(copiesText.c_str()));  // argv holds no NUL
    std::string options = newline == std::string::npos ? "" : text.substr(newline + 1);
    options.resize(std::strlen(options.c_str()));  // argv holds no NUL

    int jobCopies = 1;
    const bool copiesTaken = qn::rastertoqx::ParseJobCopies(copiesText.c_str(), &jobCopies);
    if (copiesTaken) {
        QN_FUZZ_CHECK(jobCopies >= 1);
        QN_FUZZ_CHECK(std::strtoll(copiesText.c_str(), nullptr, 10) == jobCopies);
    } else {
        jobCopies = 1;
    }

    static qn::rastertoqx::QueuePpd ppd;
    static const bool opened = [] {
        std::string why;
        return ppd.Open(QN_FUZZ_PPD, &why);
    }();
    QN_FUZZ_CHECK(opened);
    qn::rastertoqx::JobPlan plan;
    std::string reason;
    QN_FUZZ_CHECK(ppd.Plan(options.c_str(), &plan, &reason));
    const bool kept = plan.bCollate && jobCopies > 1;
    qn::rastertoqx::CopyPlan copies;
    if (!qn::rastertoqx::PlanCopies(jobCopies, rasterCopies, plan.bCollate, kept,
                                    plan.nEngineMaxCopies, &copies, &reason)) {
        QN_FUZZ_CHECK(rasterCopies > 0x7FFFFFFFu && !reason.empty());
        return 0;
    }
    QN_FUZZ_CHECK(copies.nCopies >= 1);
    QN_FUZZ_CHECK(copies.Passes() * copies.SheetsPerPage() == copies.nCopies);
    QN_FUZZ_CHECK(copies.nEngineCopies >= 1 && copies.nEngineCopies <= plan.nEngineMaxCopies);
    QN_FUZZ_CHECK(!copies.bCollated || kept);
    QN_FUZZ_CHECK(
        qn::rastertoqx::ApplyJobPlan(plan, copies.nEngineCopies, copies.bCollated, &reason));
    QN_FUZZ_CHECK(qn::GetRcInfo()->pItems[qn::kParamCopies].nValue == copies.nEngineCopies);
    return 0;
}
