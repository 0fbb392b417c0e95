// The system callback of the main loop.
#include "printer-app/AppSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printer-app/Authorization.h"
#include "printer-app/DocumentFilter.h"
#include "printer-app/Drivers.h"
#include "printer-app/FileDevice.h"
#include "printer-app/VendorOptions.h"

namespace qn::papp {

namespace {

constexpr const char* kName = "quarnel-printer-app";
constexpr const char* kDefaultAuthService = "quarnel-printer-app";
constexpr const char* kDefaultAdminGroup = "lpadmin";
constexpr const char* kLoopback = "localhost";

std::string Option(const char* pszName, int nOptions, cups_option_t* pOptions,
                   const std::string& fallback) {
    const char* value = cupsGetOption(pszName, nOptions, pOptions);
    return value != nullptr ? value : fallback;
}

std::string TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string DefaultSpoolDir() {
    if (getuid() == 0) return std::string("/var/spool/") + kName;
    return TempDir() + "/" + kName + std::to_string(getuid()) + ".d";
}

std::string DefaultStateFile() {
    if (getuid() == 0) return std::string("/var/lib/") + kName + "/" + kName + ".state";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config != '\0') return std::string(config) + "/" + kName + ".state";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config/" + kName + ".state";
    return TempDir() + "/" + kName + std::to_string(getuid()) + ".state";
}

bool ParseLogLevel(const std::string& text, pappl_loglevel_t* level) {
    static constexpr struct {
        const char* pszName;
        pappl_loglevel_t level;
    } kLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL},
                   {"error", PAPPL_LOGLEVEL_ERROR},
                   {"warn", PAPPL_LOGLEVEL_WARN},
                   {"info", PAPPL_LOGLEVEL_INFO},
                   {"debug", PAPPL_LOGLEVEL_DEBUG}};
    for (const auto& row : kLevels) {
        if (text == row.pszName) {
            *level = row.level;
            return true;
        }
    }
    return false;
}

bool ParsePort(const std::string& text, int* port) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

// The state file's directory, made when it is missing (as the service's
// state directory is on a fresh system).
void MakeParentDirectory(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string dir = file.substr(0, slash);
    if (access(dir.c_str(), F_OK) != 0) mkdir(dir.c_str(), 0700);
}

// DNS-SD: printers are advertised only where clients elsewhere can reach
// them, so not while the server listens on loopback alone.
bool g_advertise = false;

void Advertise(pappl_printer_t* printer, void*) {
    char name[256] = "";
    const bool named = papplPrinterGetDNSSDName(printer, name, sizeof name) != nullptr && *name;
    if (!g_advertise) {
        if (named) papplPrinterSetDNSSDName(printer, nullptr);
        return;
    }
    // Setting the name registers it (PAPPL 1.3 registers a printer added to
    // a running server only then).
    papplPrinterSetDNSSDName(printer, named ? name : papplPrinterGetName(printer));
}

void PrinterAdded(pappl_printer_t* printer, void* pData) {
    PrinterCreated(printer, pData);
    Advertise(printer, pData);
}

}  // namespace

pappl_system_t* CreateSystem(int nOptions, cups_option_t* pOptions, void* pData) {
    const auto* use = static_cast<const SystemUse*>(pData);
    if (use == nullptr || *use != SystemUse::kServer) {
        pappl_system_t* system =
            papplSystemCreate(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_NO_TLS, kName, 0, nullptr,
                              TempDir().c_str(), "-", PAPPL_LOGLEVEL_FATAL, nullptr, false);
        const auto drivers = DriverList();
        if (system != nullptr) {
            papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(),
                                         AutoAddDriver, PrinterCreated, FillDriverData, nullptr);
        }
        return system;
    }
    pappl_loglevel_t level = PAPPL_LOGLEVEL_WARN;
    const std::string levelText = Option("log-level", nOptions, pOptions, "warn");
    if (!ParseLogLevel(levelText, &level)) {
        std::fprintf(stderr, "%s: Bad log-level \"%s\" (fatal, error, warn, info or debug).\n",
                     kName, levelText.c_str());
        return nullptr;
    }
    int port = 0;
    const std::string portText = Option("server-port", nOptions, pOptions, "0");
    if (!ParsePort(portText, &port)) {
        std::fprintf(stderr, "%s: Bad server-port \"%s\".\n", kName, portText.c_str());
        return nullptr;
    }
    const std::string listen = Option("listen-hostname", nOptions, pOptions, kLoopback);
    const bool loopback = listen == kLoopback;
    std::string auth = Option("auth-service", nOptions, pOptions, kDefaultAuthService);
    if (auth == "none") auth.clear();
    const std::string spool = Option("spool-directory", nOptions, pOptions, DefaultSpoolDir());
    const std::string log = Option("log-file", nOptions, pOptions, "-");
    static std::string stateFile;
    stateFile = Option("state-file", nOptions, pOptions, DefaultStateFile());

    pappl_soptions_t soptions =
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
    // Remote administration needs TLS; on loopback there is no remote.
    if (loopback) soptions |= PAPPL_SOPTIONS_NO_TLS;
    AddFileDevice();
    pappl_system_t* system =
        papplSystemCreate(soptions, kName, port, "_print,_universal", spool.c_str(), log.c_str(),
                          level, auth.empty() ? nullptr : auth.c_str(), false);
    if (system == nullptr) return nullptr;
    papplSystemSetAdminGroup(system,
                             Option("admin-group", nOptions, pOptions, kDefaultAdminGroup).c_str());
    if (!auth.empty()) {
        // The framework would ask every print job for a password too.
        static AuthorizationConfig authorization;
        authorization.sService = auth;
        papplSystemSetAuthCallback(system, "Basic", AuthorizeClient, &authorization);
    }
    if (!papplSystemAddListeners(system, listen == "*" ? nullptr : listen.c_str())) {
        std::fprintf(stderr, "%s: Cannot listen on %s port %d.\n", kName, listen.c_str(), port);
        papplSystemDelete(system);
        return nullptr;
    }
    const auto drivers = DriverList();
    papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(),
                                 AutoAddDriver, PrinterAdded, FillDriverData, nullptr);
    AddDocumentFilters(system);
    static const std::string strings = VendorStrings();
    // The labels go into the web page's English texts. The strings resource
    // they come in is removed again: PAPPL 1.3 adds another
    // printer-strings-languages-supported attribute to the printer for every
    // Get-Printer-Attributes while a strings resource exists.
    papplSystemAddStringsData(system, "/en.strings", "en", strings.c_str());
    papplSystemRemoveResource(system, "/en.strings");
    MakeParentDirectory(stateFile);
    g_advertise = !loopback;
    papplSystemLoadState(system, stateFile.c_str());
    if (!g_advertise) papplSystemSetDNSSDName(system, nullptr);
    papplSystemIteratePrinters(system, Advertise, nullptr);
    papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                               const_cast<char*>(stateFile.c_str()));
    return system;
}

}  // namespace qn::papp
