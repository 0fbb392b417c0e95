// One job of a printer at a time, and its device kept open for the next.
// PAPPL 1.3 can start two jobs of one printer at once when jobs come in
// quick succession (its scheduler starts a job's thread before the job
// counts as the printer's current one); both then share the printer's
// device, and the first to end closes it under the other. Every job
// therefore passes this gate: it prints alone, and at its end waits until
// the jobs that queued behind it meanwhile have printed, so that the device
// is closed only after the last of them.
#pragma once

#include <pappl/pappl.h>

namespace qn::papp {

class PrinterGate {
  public:
    explicit PrinterGate(pappl_printer_t* printer);  // waits for the printer
    ~PrinterGate();  // lets the next job in, then waits until the queue behind is empty
    PrinterGate(const PrinterGate&) = delete;
    PrinterGate& operator=(const PrinterGate&) = delete;

    struct Lane;  // one printer's queue

  private:
    Lane* pLane_;
};

}  // namespace qn::papp
