// SIGTERM while a sheet is printed. The handler only records the request;
// the driver honours it at its own points (between bands, while it waits for
// input or for the printer to take bytes, at the end of a sheet), so that no
// output or memory call runs inside the handler. During a sheet the signal
// stays blocked except during those waits, so that no write to the printer
// is ever interrupted half-way.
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
// OnTerminate (which does not return). Does nothing once the job is ending
// that way.
void PollTermination();

// Waiting for the printer lets a termination in (PollTermination after it);
// set for the job by the driver.
void LetTerminationIntoOutputWaits();

// OnTerminate's first step: no second termination from here on, and while
// the job ends (the rest of the command the printer has begun, the abort's
// form feed and reset) the printer may take nothing for at most
// kAbortWaitMs, so that a printer that takes nothing never holds the
// process; one that does take data gets every byte.
inline constexpr int kAbortWaitMs = 2000;
void BeginTermination();

}  // namespace qn
