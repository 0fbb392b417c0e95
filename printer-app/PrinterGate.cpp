// The per-printer gate of the jobs.
#include "printer-app/PrinterGate.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace qn::papp {

struct PrinterGate::Lane {
    std::mutex lock;
    std::condition_variable changed;
    bool bBusy = false;  // a job prints
    int nWaiting = 0;    // jobs waiting to print
};

namespace {

PrinterGate::Lane* LaneOf(pappl_printer_t* printer) {
    static std::mutex lanesLock;
    static std::map<pappl_printer_t*, std::unique_ptr<PrinterGate::Lane>> lanes;
    std::lock_guard<std::mutex> hold(lanesLock);
    std::unique_ptr<PrinterGate::Lane>& lane = lanes[printer];
    if (!lane) lane = std::make_unique<PrinterGate::Lane>();
    return lane.get();
}

}  // namespace

PrinterGate::PrinterGate(pappl_printer_t* printer) : pLane_(LaneOf(printer)) {
    std::unique_lock<std::mutex> hold(pLane_->lock);
    ++pLane_->nWaiting;
    pLane_->changed.wait(hold, [this] { return !pLane_->bBusy; });
    --pLane_->nWaiting;
    pLane_->bBusy = true;
}

PrinterGate::~PrinterGate() {
    std::unique_lock<std::mutex> hold(pLane_->lock);
    pLane_->bBusy = false;
    pLane_->changed.notify_all();
    pLane_->changed.wait(hold, [this] { return !pLane_->bBusy && pLane_->nWaiting == 0; });
}

}  // namespace qn::papp
