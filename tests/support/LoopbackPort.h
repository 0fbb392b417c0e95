// A TCP port of 127.0.0.1 that is free now, for a server a test starts.
#pragma once

namespace qn::test {

// A port the kernel just handed out and took back (0 when none could be had).
int FreeLoopbackPort();

}  // namespace qn::test
