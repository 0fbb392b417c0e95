// SIGTERM, the spooler's way to cancel a job. The handler only records the
// request and wakes the filter through a pipe of its own; every wait of the
// filter (for raster input, for room in the engine's pipe, for the engine to
// finish) watches that pipe, so that a cancel is noticed at once and handled
// in the filter's own flow: the engine is told, its output ends properly and
// the private files are removed.
#pragma once

namespace qn::rastertoqx {

// Installs the handler. False when the wake-up pipe cannot be made.
bool InstallTerminationHandler();

// True once SIGTERM has been received.
bool TerminationRequested();

// The read end of the wake-up pipe: readable once SIGTERM has been received.
int TerminationFd();

}  // namespace qn::rastertoqx
