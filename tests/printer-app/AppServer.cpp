// The Printer Application's test server: its namespace, its start and stop,
// its sub-commands and IPP.
#include "tests/printer-app/AppServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "runner/CancelFlag.h"
#include "runner/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace qn::apptest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPamService = "quarnel-printer-app-test";

// Mounts a private /run, a copy of /etc/hostname (the framework can write
// the machine's name; the test sees whether it did) and the test's PAM
// configuration, then runs the server.
constexpr const char* kNamespaceScript =
    "mount -t tmpfs tmpfs /run || exit 90; "
    "if [ -e /etc/hostname ]; then mount --bind \"$1\" /etc/hostname || exit 91; fi; "
    "if [ -n \"$2\" ]; then mount --bind \"$2\" /etc/pam.d || exit 92; fi; "
    "shift 2; exec \"$@\"";

std::vector<std::string> UnshareCommand() {
    std::vector<std::string> command = {"/usr/bin/unshare"};
    if (geteuid() != 0) command.emplace_back("--map-root-user");
    command.emplace_back("--mount");
    command.emplace_back("--uts");  // and the name the kernel keeps
    return command;
}

http_t* Connect(int port) {
    return httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000,
                        nullptr);
}

// A vendor attribute by the form of its value.
void AddVendor(ipp_t* request, const std::string& name, const std::string& value) {
    if (value == "true" || value == "false") {
        ippAddBoolean(request, IPP_TAG_JOB, name.c_str(), value == "true");
        return;
    }
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (!value.empty() && *end == '\0') {
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, name.c_str(),
                      static_cast<int>(number));
        return;
    }
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, name.c_str(), nullptr, value.c_str());
}

}  // namespace

bool Answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string JobStateName(int nState) {
    const char* name = ippEnumString("job-state", nState);
    return name != nullptr ? name : std::to_string(nState);
}

AppServer::AppServer(ServerOptions options) : options_(std::move(options)) {
    for (const char* sub : {"spool", "state", "log", "tmp", "out", "pam.d"}) {
        fs::create_directory(dir_.Path() / sub);
    }
}

AppServer::~AppServer() {
    Stop();
}

std::string AppServer::ProgramPath() {
    return QN_PRINTER_APP;
}

std::string AppServer::Unavailable() {
    if (access(QN_PRINTER_APP, X_OK) != 0) {
        return std::string("the application is not installed into the build tree: ") +
               QN_PRINTER_APP;
    }
    if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/nsenter", X_OK) != 0) {
        return "unshare and nsenter (util-linux) are missing";
    }
    std::vector<std::string> probe = UnshareCommand();
    probe.insert(probe.end(), {"/bin/sh", "-c", "mount -t tmpfs tmpfs /run"});
    const test::RunResult result = test::RunProgram(probe);
    if (result.nExitStatus != 0) {
        return "no mount namespace with a private /run can be made here: " + result.sErr;
    }
    return "";
}

bool AppServer::WriteAuthentication(std::string* reason) const {
    // pam_exec hands the password to the program on its standard input.
    const std::string check =
        dir_.File("check-password", std::string("#!/bin/sh\n") + "case \"$PAM_USER\" in " +
                                        kAdminUser + "|" + kOtherUser + ") ;; *) exit 1;; esac\n" +
                                        "password=$(tr -d '\\000')\n" + "[ \"$password\" = '" +
                                        kPassword + "' ]\n");
    chmod(check.c_str(), 0700);
    std::ofstream pam(dir_.File("pam.d/" + std::string(kPamService)));
    pam << "auth required pam_exec.so expose_authtok quiet " << check << "\n"
        << "account required pam_permit.so\n";
    if (!pam) {
        *reason = "the PAM configuration of the test cannot be written";
        return false;
    }
    return true;
}

std::string AppServer::HostnameCopy() const {
    const std::string copy = dir_.File("hostname");
    std::error_code ignored;
    if (!fs::exists(copy, ignored)) {
        test::WriteFile(copy, fs::exists("/etc/hostname", ignored) ? test::ReadFile("/etc/hostname")
                                                                   : std::string());
    }
    return copy;
}

bool AppServer::Start(std::string* reason) {
    if (Running()) return true;
    if (nPort_ == 0) nPort_ = test::FreeLoopbackPort();
    if (options_.bAuthentication && !WriteAuthentication(reason)) return false;
    std::vector<std::string> argv = UnshareCommand();
    argv.insert(argv.end(),
                {"/bin/sh", "-c", kNamespaceScript, "sh", HostnameCopy(),
                 options_.bAuthentication ? dir_.File("pam.d") : "", QN_PRINTER_APP, "server"});
    std::vector<std::string> settings = {
        "server-port=" + std::to_string(nPort_),
        "spool-directory=" + dir_.File("spool"),
        "state-file=" + dir_.File("state/quarnel-printer-app.state"),
        "log-file=" + dir_.File("log/server.log"),
        "log-level=debug",
        options_.bAuthentication ? std::string("auth-service=") + kPamService
                                 : std::string("auth-service=none"),
        options_.bAuthentication ? std::string("admin-group=root") : std::string()};
    settings.insert(settings.end(), options_.aOptions.begin(), options_.aOptions.end());
    for (const std::string& setting : settings) {
        if (setting.empty()) continue;
        argv.emplace_back("-o");
        argv.push_back(setting);
    }
    const std::string output = dir_.File("server.out");
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    runner::ChildLaunch launch;
    launch.aArgv = argv;
    launch.aEnvironment = runner::EnvironmentWith("TMPDIR", dir_.File("tmp"));
    launch.nStdout = out;
    launch.nStderr = out;
    int error = 0;
    pid_ = runner::StartChild(launch, "cannot start the server: ", &error);
    close(out);
    if (pid_ < 0) {
        *reason = std::string("fork failed: ") + std::strerror(error);
        return false;
    }
    for (int i = 0; i < 200; ++i) {
        if (!Running()) break;
        if (Answers(nPort_)) return true;
        std::this_thread::sleep_for(50ms);
    }
    *reason = "the server did not answer on port " + std::to_string(nPort_) + ": " +
              test::ReadFile(output) + "\n" + Log();
    Stop();
    return false;
}

bool AppServer::Running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void AppServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || r < 0) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string AppServer::PrinterUri(const std::string& printer) const {
    return "ipp://127.0.0.1:" + std::to_string(nPort_) + "/ipp/print/" + printer;
}

std::string AppServer::WebUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(nPort_) + path;
}

std::string AppServer::Log() const {
    std::error_code ignored;
    if (!fs::exists(dir_.Path() / "log/server.log", ignored)) return "";
    return test::ReadFile(dir_.Path() / "log/server.log");
}

test::RunResult AppServer::Command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/nsenter", "-t", std::to_string(pid_)};
    if (geteuid() != 0) argv.insert(argv.end(), {"-U", "--preserve-credentials"});
    argv.emplace_back("-m");
    argv.emplace_back(QN_PRINTER_APP);
    argv.insert(argv.end(), args.begin(), args.end());
    // PAPPL 1.3's main loop never frees the options it parses, so a
    // sub-command built with AddressSanitizer would end with a leak report
    // and status 1; its memory errors are still reported. The engines the
    // server starts keep the leak check: a leak there fails the job.
    return test::RunProgram(argv, "",
                            {"TMPDIR=" + dir_.File("tmp"), "ASAN_OPTIONS=detect_leaks=0"});
}

std::string AppServer::OutputDir(const std::string& printer) const {
    return dir_.File("out/" + printer);
}

std::string AppServer::OutputFile(const std::string& printer, const std::string& jobName) const {
    return OutputDir(printer) + "/" + jobName + ".prn";
}

bool AppServer::AddPrinter(const std::string& name, const std::string& driver, std::string* reason,
                           const std::string& deviceUri) {
    fs::create_directories(OutputDir(name));
    const test::RunResult result =
        Command({"add", "-d", name, "-m", driver, "-v",
                 deviceUri.empty() ? "file://" + OutputDir(name) : deviceUri});
    if (result.nExitStatus != 0) {
        *reason = "add " + name + ": " + result.sErr + result.sOut;
        return false;
    }
    return true;
}

ipp_t* AppServer::Request(ipp_t* request, const std::string& resource, const char* pszUser,
                          const char* pszPassword, http_status_t* pStatus) {
    http_t* http = Connect(nPort_);
    if (http == nullptr) {
        ippDelete(request);
        return nullptr;
    }
    if (pszUser != nullptr) {
        const std::string credentials = std::string(pszUser) + ":" + pszPassword;
        char encoded[256];
        httpEncode64_2(encoded, sizeof encoded, credentials.c_str(),
                       static_cast<int>(credentials.size()));
        httpSetAuthString(http, "Basic", encoded);
    }
    ipp_t* response = cupsDoRequest(http, request, resource.c_str());
    if (pStatus != nullptr) {
        // The library says "cancelled" when it has no (further) password to give.
        *pStatus = httpGetStatus(http) == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED
                       ? HTTP_STATUS_UNAUTHORIZED
                       : httpGetStatus(http);
    }
    httpClose(http);
    return response;
}

int AppServer::Submit(const std::string& printer, const std::string& file,
                      const std::string& format, const std::string& jobName,
                      const std::vector<Attribute>& attributes, std::string* reason) {
    ipp_t* request = ippNewRequest(file.empty() ? IPP_OP_CREATE_JOB : IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 kJobUser);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    if (!file.empty()) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     format.c_str());
    }
    for (const auto& [name, value] : attributes) {
        if (name.rfind("quarnel-", 0) == 0) {
            AddVendor(request, name, value);
        } else {
            cupsEncodeOption(request, IPP_TAG_JOB, name.c_str(), value.c_str());
        }
    }
    http_t* http = Connect(nPort_);
    if (http == nullptr) {
        ippDelete(request);
        *reason = "no connection to port " + std::to_string(nPort_);
        return 0;
    }
    ipp_t* response = cupsDoFileRequest(http, request, ("/ipp/print/" + printer).c_str(),
                                        file.empty() ? nullptr : file.c_str());
    httpClose(http);
    ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    const int job = id != nullptr ? ippGetInteger(id, 0) : 0;
    if (job == 0) {
        *reason =
            std::string(file.empty() ? "Create-Job: " : "Print-Job: ") + cupsLastErrorString();
    }
    ippDelete(response);
    return job;
}

ipp_t* AppServer::JobRequest(ipp_op_t operation, const std::string& printer, int job,
                             const char* pszUser) const {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 pszUser);
    return request;
}

bool AppServer::SendDocument(const std::string& printer, int job, const std::string& file,
                             const std::string& format, std::string* reason) {
    ipp_t* request = JobRequest(IPP_OP_SEND_DOCUMENT, printer, job, kJobUser);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.c_str());
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    http_t* http = Connect(nPort_);
    if (http == nullptr) {
        ippDelete(request);
        *reason = "no connection to port " + std::to_string(nPort_);
        return false;
    }
    ipp_t* response =
        cupsDoFileRequest(http, request, ("/ipp/print/" + printer).c_str(), file.c_str());
    httpClose(http);
    const bool ok = response != nullptr && ippGetStatusCode(response) == IPP_STATUS_OK;
    if (!ok) *reason = std::string("Send-Document: ") + cupsLastErrorString();
    ippDelete(response);
    return ok;
}

JobState AppServer::State(const std::string& printer, int job, const char* pszOwner) {
    ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer, job, pszOwner);
    ipp_t* response = Request(request, "/ipp/print/" + printer);
    JobState state;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        state.nState = ippGetInteger(a, 0);
    }
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
        char text[1024];
        ippAttributeString(a, text, sizeof text);
        state.sReasons = text;
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER)) {
        state.nImpressions = ippGetInteger(a, 0);
    }
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT)) {
        state.sMessage = ippGetString(a, 0, nullptr);
    }
    ippDelete(response);
    return state;
}

JobState AppServer::WaitForJob(const std::string& printer, int job, int nTimeoutSeconds,
                               const char* pszOwner) {
    JobState state;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
    while (std::chrono::steady_clock::now() < end) {
        state = State(printer, job, pszOwner);
        if (state.Finished()) return state;
        std::this_thread::sleep_for(100ms);
    }
    return state;
}

bool AppServer::Cancel(const std::string& printer, int job, const char* pszUser) {
    ipp_t* request = JobRequest(IPP_OP_CANCEL_JOB, printer, job, pszUser);
    ipp_t* response = Request(request, "/ipp/print/" + printer);
    const bool ok = response != nullptr && ippGetStatusCode(response) == IPP_STATUS_OK;
    ippDelete(response);
    return ok;
}

std::vector<pid_t> AppServer::Children() const {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid_ &&
            state != 'Z') {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

}  // namespace qn::apptest
