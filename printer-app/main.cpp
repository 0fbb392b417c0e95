// quarnel-printer-app: the IPP Everywhere Printer Application of the Quarnel QX printers.
#include <pappl/pappl.h>

#include <cstring>

#include "printer-app/AppSystem.h"
#include "printer-app/Drivers.h"

#ifndef QN_VERSION
#error "QN_VERSION must give the application's version"
#endif

int main(int argc, char** argv) {
    const auto drivers = qn::papp::DriverList();
    // Other sub-commands than "server" ask for a system only to list its drivers.
    qn::papp::SystemUse use = argc > 1 && std::strcmp(argv[1], "server") == 0
                                  ? qn::papp::SystemUse::kServer
                                  : qn::papp::SystemUse::kDriverList;
    // The web pages' footer (PAPPL 1.3 needs one once the pages have texts of ours).
    constexpr const char* kFooter = "Quarnel QX Printer Application " QN_VERSION;
    return papplMainloop(argc, argv, QN_VERSION, kFooter, static_cast<int>(drivers.size()),
                         drivers.data(), qn::papp::AutoAddDriver, qn::papp::FillDriverData, nullptr,
                         nullptr, qn::papp::CreateSystem, nullptr, &use);
}
