// The framework's raster callbacks of every driver, each handing its call
// to the job's PrintJob (kept as the job's data from its start to its end).
#pragma once

#include <pappl/pappl.h>

namespace qn::papp {

void SetRasterCallbacks(pappl_pr_driver_data_t* data);

}  // namespace qn::papp
