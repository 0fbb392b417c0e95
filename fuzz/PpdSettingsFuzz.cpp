// The queue's PPD as the CUPS filter reads it: any text as the PPD, marked
// with a job's options chosen by the control bytes. A PPD the filter takes
// gives a printable area the engine can hold and settings the engine's
// resource file holds: written as the job's resource file and read back as
// inkfilter reads it, every setting is the one the plan chose.
#include <string>

#include "cups/JobPlan.h"
#include "fuzz/FuzzSupport.h"
#include "src_header/qnfiletool.h"

namespace {

constexpr const char* kOptions[] = {
    "",
    "PageSize=A4 QnQuality=Fine",
    "media=na_letter_8.5x11in print-quality=5 print-color-mode=monochrome",
    "collate Collate=True QnBrightness=-50 QnColorEnhance=True",
    "InputSlot=Tray2 MediaType=Transparencies QnDocument=Graphics",
};

// Every item's current value, as the resource file writes it.
std::string Snapshot() {
    const qn::RcInfo* rc = qn::GetRcInfo();
    std::string text;
    for (int i = 0; i < rc->nItemCount; ++i) {
        const qn::ParamItem& item = rc->pItems[i];
        if (qn::GetParamType(i, rc) == qn::kKindNumerical) {
            text += std::to_string(item.nValue);
        } else if (item.nIndex >= 0) {
            text += item.ppszValue[item.nIndex];
        }
        text += '\n';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile ppd("ppd");
    static qn::fuzz::MemoryFile rcFile("rc");
    qn::fuzz::ControlBytes control(data, size, 2);
    const char* options = kOptions[control.Pick(sizeof kOptions / sizeof kOptions[0])];
    const bool collate = control.Next() & 1;
    ppd.Set(data, size);

    qn::rastertoqx::JobPlan plan;
    std::string reason;
    if (!qn::rastertoqx::LoadJobPlan(ppd.Path(), options, &plan, &reason)) {
        QN_FUZZ_CHECK(!reason.empty());
        return 0;
    }
    QN_FUZZ_CHECK(plan.area.nWidth600 >= 1 && plan.area.nWidth600 < 32768);
    QN_FUZZ_CHECK(plan.area.nHeight600 >= 1 && plan.area.nHeight600 < 32768);
    QN_FUZZ_CHECK(plan.nResolutionInner >= 0 && plan.nResolutionInner <= 5);
    QN_FUZZ_CHECK(plan.nEngineMaxCopies >= 1 && plan.nEngineMaxCopies <= 32767);
    QN_FUZZ_CHECK(qn::FindModelByDisplayName(plan.sModel.c_str()) != nullptr);
    if (!qn::rastertoqx::ApplyJobPlan(plan, plan.nEngineMaxCopies, collate, &reason)) {
        QN_FUZZ_CHECK(!reason.empty());
        return 0;
    }
    const std::string chosen = Snapshot();
    QN_FUZZ_CHECK(qn::WriteRcFile(rcFile.Path(), qn::GetRcInfo()) == qn::ERR_NONE);
    qn::ResetRcInfo();
    QN_FUZZ_CHECK(qn::LoadRcFile(rcFile.Path(), qn::GetRcInfo()) == qn::ERR_NONE);
    QN_FUZZ_CHECK(Snapshot() == chosen);
    return 0;
}
