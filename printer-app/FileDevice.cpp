// The "file" device scheme.
#include "printer-app/FileDevice.h"

#include <fcntl.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// PAPPL 1.3's own (exported, not in its headers).
extern "C" void _papplDeviceAddNetworkSchemes(void);
extern "C" void _papplDeviceAddUSBScheme(void);

namespace qn::papp {

namespace {

constexpr std::size_t kMaxNameLength = 100;
constexpr int kMaxAttempts = 1000;

bool PathOf(pappl_device_t* device, const char* pszUri, std::string* path) {
    char scheme[32];
    char user[256];
    char host[256];
    char resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, pszUri, scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        resource[0] != '/' || (host[0] != '\0' && std::strcmp(host, "localhost") != 0)) {
        papplDeviceError(device, "The device URI \"%s\" names no file of this computer.", pszUri);
        return false;
    }
    *path = resource;
    return true;
}

int OpenJobFile(pappl_device_t* device, const std::string& directory, const char* pszJobName) {
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string file =
            JobFileName(directory, pszJobName != nullptr ? pszJobName : "", attempt);
        const int fd =
            open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            papplDeviceError(device, "The file %s cannot be made: %s", file.c_str(),
                             std::strerror(errno));
            return -1;
        }
    }
    papplDeviceError(device, "The directory %s has no free name for the job.", directory.c_str());
    return -1;
}

bool OpenFile(pappl_device_t* device, const char* pszUri, const char* pszJobName) {
    std::string path;
    if (!PathOf(device, pszUri, &path)) return false;
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    int fd = -1;
    if (exists && S_ISDIR(info.st_mode)) {
        fd = OpenJobFile(device, path, pszJobName);
        if (fd < 0) return false;
    } else {
        // A device node is written as it is; a file holds the last job.
        const int flags = exists && S_ISCHR(info.st_mode) ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
        fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            papplDeviceError(device, "%s cannot be opened: %s", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    papplDeviceSetData(device, new int(fd));
    return true;
}

void CloseFile(pappl_device_t* device) {
    auto* fd = static_cast<int*>(papplDeviceGetData(device));
    if (fd == nullptr) return;
    close(*fd);
    delete fd;
    papplDeviceSetData(device, nullptr);
}

ssize_t WriteFile(pappl_device_t* device, const void* pBuffer, std::size_t nBytes) {
    const auto* fd = static_cast<const int*>(papplDeviceGetData(device));
    if (fd == nullptr) return -1;
    const auto* p = static_cast<const char*>(pBuffer);
    std::size_t left = nBytes;
    while (left > 0) {
        const ssize_t n = write(*fd, p, left);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(nBytes);
}

}  // namespace

std::string JobFileName(const std::string& directory, const std::string& jobName, int nAttempt) {
    std::string name;
    for (const char c : jobName.substr(0, kMaxNameLength)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name.push_back(plain ? c : '_');
    }
    if (name.empty() || name.front() == '.') name.insert(name.begin(), 'j');
    if (nAttempt > 1) {
        name += '-';
        name += std::to_string(nAttempt);
    }
    std::string path = directory;
    if (!path.ends_with('/')) path += '/';
    path += name;
    path += ".prn";
    return path;
}

void AddFileDevice() {
    papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, OpenFile, CloseFile, nullptr,
                         WriteFile, nullptr, nullptr);
    // PAPPL 1.3 adds its own schemes only while there is none, and the first
    // scheme of a name is the one kept: after ours, its network (socket,
    // dnssd, snmp) and USB schemes, by the functions it makes them with.
    _papplDeviceAddNetworkSchemes();
    _papplDeviceAddUSBScheme();
}

}  // namespace qn::papp
