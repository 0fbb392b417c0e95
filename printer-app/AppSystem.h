// The Printer Application's system: created from the server's options
// (listening on loopback unless told otherwise, configuration changes for a
// local administrator only), with its drivers, file device, document
// filters, web page labels and state file.
#pragma once

#include <pappl/pappl.h>

namespace qn::papp {

enum class SystemUse { kServer, kDriverList };

// pData points to the SystemUse: a system that only lists its drivers
// listens nowhere and neither reads nor writes state.
pappl_system_t* CreateSystem(int nOptions, cups_option_t* pOptions, void* pData);

}  // namespace qn::papp
