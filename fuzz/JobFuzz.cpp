// A whole job through the real engine: settings from the control bytes, then
// the page stream, converted, halftoned, encoded and written to a standard
// output that goes nowhere. Small papers keep every run short.
#include "engine/setup/JobInfo.h"
#include "filter/PrinterCallbacks.h"
#include "fuzz/FuzzJob.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qn::fuzz::InitializeFuzzJobs(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qn::JobInfo job{};
    if (!qn::fuzz::PrepareFuzzJob(data, size, {640, 1200, 2}, &job)) return 0;
    const int status = qn::PrintJob(&job);
    QN_FUZZ_CHECK(status == 0 || status == 1);
    return 0;
}
