// The raster callbacks: job start, page start, lines, page end, job end.
#include "printer-app/RasterCallbacks.h"

#include "printer-app/Drivers.h"
#include "printer-app/PrintJob.h"
#include "printer-app/TestPage.h"

namespace qn::papp {

namespace {

PrintJob* JobOf(pappl_job_t* job) {
    return static_cast<PrintJob*>(papplJobGetData(job));
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    const family::Model* model = ModelOfDriver(papplPrinterGetDriverName(papplJobGetPrinter(job)));
    if (model == nullptr) {
        papplJobSetMessage(job, "The printer's driver is not one of this application.");
        return false;
    }
    auto* print = new PrintJob(job, device, *model);
    if (!print->Begin(options)) {
        delete print;  // the framework ends the job without calling the job's end
        return false;
    }
    papplJobSetData(job, print);
    return true;
}

// A page that cannot be printed is not refused here: the framework would
// then end an image job without its end callback, leaving the engine and
// its relay running. The job's end reports the failure instead, and the
// page's lines are dropped meanwhile.
bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    PrintJob* print = JobOf(job);
    if (print != nullptr) print->StartPage(*options);
    return print != nullptr;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
               const unsigned char* line) {
    PrintJob* print = JobOf(job);
    if (print == nullptr) return false;
    print->WriteLine(y, line);
    return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    PrintJob* print = JobOf(job);
    if (print != nullptr) print->EndPage();
    return print != nullptr;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    PrintJob* print = JobOf(job);
    if (print == nullptr) return false;
    const bool ok = print->End();
    papplJobSetData(job, nullptr);
    delete print;
    return ok;
}

}  // namespace

void SetRasterCallbacks(pappl_pr_driver_data_t* data) {
    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    data->testpage_cb = WriteTestPage;
}

}  // namespace qn::papp
