// The 41 drivers, one per model of the family ("qx121", "Quarnel QX121"):
// the framework's driver list, the automatic choice of a driver by a USB
// printer's IEEE 1284 device ID, and each printer's capabilities and
// defaults, all made from the family table and the settings library.
#pragma once

#include <pappl/pappl.h>

#include <span>

#include "family/Family.h"

namespace qn::papp {

std::span<pappl_pr_driver_t> DriverList();

// The model of a driver name, or null.
const family::Model* ModelOfDriver(const char* pszDriverName);

// "qx121" for a device ID that says MFG:Quarnel;MDL:QX121, else null.
const char* DriverForDeviceId(const char* pszDeviceId);

// The framework's callbacks.
const char* AutoAddDriver(const char* pszDeviceInfo, const char* pszDeviceUri,
                          const char* pszDeviceId, void* pData);
bool FillDriverData(pappl_system_t* system, const char* pszDriverName, const char* pszDeviceUri,
                    const char* pszDeviceId, pappl_pr_driver_data_t* data, ipp_t** attrs,
                    void* pData);
void PrinterCreated(pappl_printer_t* printer, void* pData);

}  // namespace qn::papp
