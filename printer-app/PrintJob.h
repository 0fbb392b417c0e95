// One job of a printer, from its first page to its end: the engine started
// for the job's settings once the first page's raster says its resolution,
// every page cut to the printable area and sent as PPM, the copies that the
// engine does not make itself sent again, and the engine's printer stream
// relayed to the printer's device. The framework's raster callbacks and the
// document filters both drive it.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "family/Family.h"
#include "printer-app/JobPlan.h"
#include "printer-app/PagePlacement.h"
#include "printer-app/PrinterGate.h"
#include "runner/CancelFlag.h"
#include "runner/EngineProcess.h"
#include "runner/OutputRelay.h"

namespace qn::papp {

class PrintJob {
  public:
    PrintJob(pappl_job_t* job, pappl_device_t* device, const family::Model& model);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The job's options, before the first page. The framework is left to
    // send every page once: the copies are this job's business.
    bool Begin(pappl_pr_options_t* options);
    // A page with this raster header; the first one starts the engine.
    bool StartPage(const pappl_pr_options_t& options);
    // Raster line y of the page, cupsBytesPerLine bytes.
    void WriteLine(unsigned y, const std::uint8_t* pLine);
    bool EndPage();
    // Sends the remaining copies, ends the engine and the relay. False when
    // the job failed; the reason is the job's message.
    bool End();

    // The pages of a rendered document are counted here as impressions; the
    // framework counts those of a raster document itself. The copies after
    // the first are counted here at the end of either.
    void CountPages() { bCountPages_ = true; }

    // Fails the job with a reason (the job's message and an error line).
    bool Fail(const std::string& reason);
    bool Cancelled();
    pappl_job_t* Job() const { return pJob_; }
    const runner::CancelFlag& CancelSignal() const { return cancel_; }

  private:
    bool StartEngine(const cups_page_header2_t& header);
    bool SendPage();
    bool SendBytes(const std::uint8_t* p, std::size_t n);
    bool Replay(int nSpoolFd, int nTimes);
    void EmitLine(const std::uint8_t* pSource);
    void TakeStatusLine(std::string_view line);
    bool WriteToDevice(const std::uint8_t* p, std::size_t n);
    std::string EndReason(const std::string& engineReason);

    pappl_job_t* pJob_;
    PrinterGate gate_;  // first: the job waits here before anything else, leaves here last
    pappl_device_t* pDevice_;
    const family::Model& model_;
    JobRequest request_;
    bool bMediaNamed_ = false;  // the job names its paper; else the pages' size says it
    JobPlan plan_;
    runner::CancelFlag cancel_;
    runner::PrivateDir dir_;
    runner::EngineProcess engine_{cancel_};
    std::unique_ptr<runner::OutputRelay> relay_;
    PagePlacement placement_;
    int nRasterWidth_ = 0;
    int nRasterLines_ = 0;
    int nNextLine_ = 0;   // printable lines sent of the current page
    int nLinesSeen_ = 0;  // raster lines the page brought
    int nPage_ = 0;       // pages begun
    int nPagesDone_ = 0;  // pages ended in full
    bool bCountPages_ = false;
    std::vector<std::uint8_t> aLine_;
    int nJobSpoolFd_ = -1;   // the job's pages, for whole-job copies
    int nPageSpoolFd_ = -1;  // the current page, for copies in a row
    bool bFailed_ = false;
    bool bEngineStopped_ = false;
    std::mutex statusLock_;
    std::string sEngineError_;  // the engine's last error line
};

}  // namespace qn::papp
