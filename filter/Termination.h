// SIGTERM while a sheet is printed. The handler only records the request;
// the driver honours it at its own points (between bands, while it waits for
// input, at the end of a sheet), so that no output or memory call runs
// inside the handler. During a sheet the signal stays blocked except while
// the filter waits for input, so that no write to the printer is ever
// interrupted half-way.
#pragma once

namespace qn {

// Start of a sheet: SIGTERM goes to the recording handler.
void RouteTerminationSignal();

// End of a sheet, after an abort and for the end of the job: SIGTERM is
// ignored.
void IgnoreTerminationSignal();

// True once a termination request has been recorded.
bool TerminationRequested();

// Lets a pending request in and, when one is recorded, ends the job through
// OnTerminate (which does not return).
void PollTermination();

}  // namespace qn
