// rastertoqx, the CUPS filter of the Quarnel QX printers: CUPS raster in,
// the printer's command stream out, printed by the unchanged engine.
//
//   rastertoqx job-id user title copies options [file]
//
// with the queue's PPD in the environment variable PPD, as CUPS starts it.
#pragma once

namespace qn::rastertoqx {

// The whole filter; the result is its exit status (0 printed or cancelled,
// 1 failed).
int RunFilter(int argc, char** argv);

}  // namespace qn::rastertoqx
