// SIGTERM, the spooler's way to cancel a job. The handler only raises the
// filter's cancel flag, whose wake-up pipe every wait of the filter (for
// raster input, for room in the engine's pipe, for the engine to finish)
// watches, so that a cancel is noticed at once and handled in the filter's
// own flow: the engine is told, its output ends properly and the private
// files are removed.
#pragma once

#include "runner/CancelFlag.h"

namespace qn::rastertoqx {

// Installs the handler. False when the wake-up pipe cannot be made.
bool InstallTerminationHandler();

// True once SIGTERM has been received.
bool TerminationRequested();

// The read end of the wake-up pipe: readable once SIGTERM has been received.
int TerminationFd();

// The flag SIGTERM raises, for the engine's waits.
const runner::CancelFlag& TerminationFlag();

}  // namespace qn::rastertoqx
