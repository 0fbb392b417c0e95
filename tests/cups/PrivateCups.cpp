// A private cupsd for one test, on its own socket and a free loopback port.
#include "tests/cups/PrivateCups.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace qn::cupstest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// The test back end: each job's data, as the filters wrote it, to a file
// named by the job. It ignores SIGTERM, so that a cancelled job still
// delivers what the filters write before they end.
constexpr const char* kBackEnd = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct qxfile "Unknown" "Quarnel test file back end"'
    exit 0
fi
trap '' TERM
out=${DEVICE_URI#qxfile:}/job-$1
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$out.partial" && mv "$out.partial" "$out.prn"
)";

// Port 0 lets the kernel pick a free loopback port, and getsockname tells which. The socket is
// closed again so that cupsd can bind the port itself. Returns 0 if either call fails.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// Links every entry of `from` into `to`, except the names in `skip`.
void LinkEntries(const fs::path& from, const fs::path& to, const std::vector<std::string>& skip) {
    // A real directory filled with links, so the caller can add entries of its own without
    // touching the system's directory.
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        // create_symlink throws if the name exists, so a name the caller fills itself is left out
        // here.
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        fs::create_symlink(entry.path(), to / name);
    }
}

}  // namespace

// Returns the first thing that is missing, as a text for the reader, or an empty string when the
// scheduler can be started.
std::string PrivateCups::Unavailable() {
    if (geteuid() != 0) return "a private cupsd must run as root (it runs its filters as user lp)";
    if (access(kCupsd, X_OK) != 0) return "cupsd is not installed (package cups-daemon)";
    if (getpwnam("lp") == nullptr) return "there is no user lp for the filters";
    for (const char* client : {"/usr/bin/lp", "/usr/sbin/lpadmin", "/usr/sbin/lpinfo"}) {
        if (access(client, X_OK) != 0) {
            return std::string(client) + " is not installed (packages cups-client, cups-bsd)";
        }
    }
    // One renderer is looked for as the sign that the package is installed.
    if (access("/usr/lib/cups/filter/gstoraster", X_OK) != 0) {
        return "the cups-filters renderers are not installed (packages cups-filters, ghostscript)";
    }
    return "";
}

bool PrivateCups::Prepare() {
    if (bPrepared_) return true;
    bPrepared_ = true;
    const fs::path d = dir_.Path();
    // The scheduler reads its files as root and runs filters as lp: nothing
    // on the way may be writable by others, everything readable.
    chmod(d.c_str(), 0755);
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "tmp", "bin", "out"}) {
        fs::create_directory(d / sub);
        chmod((d / sub).c_str(), 0755);
    }
    // The filters (user lp) keep their temporary files in TempDir, and the
    // back end (lp too) writes the output.
    const passwd* lp = getpwnam("lp");
    if (lp == nullptr || chown((d / "tmp").c_str(), 0, lp->pw_gid) != 0 ||
        chmod((d / "tmp").c_str(), 01770) != 0) {
        chmod((d / "tmp").c_str(), 01777);
    }
    if (lp == nullptr || chown((d / "out").c_str(), lp->pw_uid, lp->pw_gid) != 0) {
        chmod((d / "out").c_str(), 01777);
    }
    // Server programs: the system's, with our filter and back end beside them.
    LinkEntries("/usr/lib/cups", d / "bin", {"filter", "backend"});
    LinkEntries("/usr/lib/cups/filter", d / "bin/filter", {"rastertoqx"});
    fs::create_symlink(driver_.sFilter, d / "bin/filter/rastertoqx");
    fs::create_directories(d / "bin/backend");
    WriteText(d / "bin/backend/qxfile", kBackEnd);
    chmod((d / "bin/backend/qxfile").c_str(), 0755);
    // Data: the system's, with the driver's PPDs as the only models.
    LinkEntries("/usr/share/cups", d / "data", {"model"});
    fs::create_directories(d / "data/model");
    fs::create_symlink(driver_.sPpdDir, d / "data/model/quarnel");

    nPort_ = FreePort();
    sSocket_ = (d / "cups.sock").string();
    WriteText(d / "conf/cups-files.conf",
              "ServerRoot " + (d / "conf").string() + "\nRequestRoot " + (d / "spool").string() +
                  "\nCacheDir " + (d / "cache").string() + "\nStateDir " + (d / "state").string() +
                  "\nTempDir " + (d / "tmp").string() + "\nServerBin " + (d / "bin").string() +
                  "\nDataDir " + (d / "data").string() + "\nAccessLog " +
                  (d / "log/access_log").string() + "\nErrorLog " + (d / "log/error_log").string() +
                  "\nPageLog " + (d / "log/page_log").string() + "\nPrintcap " +
                  (d / "state/printcap").string() +
                  "\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n");
    WriteText(d / "conf/cupsd.conf",
              "LogLevel debug\nListen " + sSocket_ +
                  "\nListen 127.0.0.1:" + std::to_string(nPort_) +
                  "\nBrowsing Off\nWebInterface No\nDefaultAuthType None\nJobRetryLimit 0\n"
                  "<Location />\nOrder allow,deny\nAllow localhost\n</Location>\n"
                  "<Location /admin>\nOrder allow,deny\nAllow localhost\n</Location>\n");
    return true;
}

std::string PrivateCups::FilesConf() const {
    return (dir_ / "conf/cups-files.conf").string();
}

// True once the scheduler answers a client. On false *reason is filled in, so reason must not be
// null; a scheduler that is only too slow keeps running until the destructor ends it.
bool PrivateCups::Start(std::string* reason) {
    if (!Prepare()) {
        *reason = "cannot write the configuration";
        return false;
    }
    const std::string files = (dir_ / "conf/cups-files.conf").string();
    const std::string conf = (dir_ / "conf/cupsd.conf").string();
    // Takes what cupsd prints itself, such as complaints about its configuration before the error
    // log is open.
    const std::string log = (dir_ / "log/cupsd.out").string();
    pid_ = fork();
    if (pid_ < 0) {
        *reason = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // The scheduler goes when the test goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        // -f keeps cupsd in the foreground. Otherwise it would go on in another process, and pid_
        // would name one that has ended.
        execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
        // _exit skips the exit handlers and the buffered output that the child has copied from the
        // test program. Start() sees the child end and reports it.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Looked at before the socket, so a cupsd that failed at once is reported without waiting
        // out the 30 s.
        if (!SchedulerRunning()) {
            *reason =
                "cupsd ended at start:\n" + (fs::exists(log) ? ReadFile(log) : "") + ErrorLog();
            return false;
        }
        // The socket file only shows that cupsd has got as far as creating it. lpstat has to get a
        // reply, and its text is checked as well as its exit status.
        if (fs::exists(sSocket_)) {
            const RunResult r = Client({"lpstat", "-r"});
            if (r.nExitStatus == 0 && r.sOut.find("scheduler is running") != std::string::npos) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *reason = "cupsd did not answer within 30 s:\n" + ErrorLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool PrivateCups::Restart(std::string* reason) {
    Stop();
    return Start(reason);
}

PrivateCups::~PrivateCups() {
    Stop();
}

void PrivateCups::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    // Anything of its jobs that outlived it.
    for (pid_t pid : JobProcesses()) kill(pid, SIGKILL);
}

// waitpid with WNOHANG gives 0 only while the child runs. The first call after its end collects it
// and later ones get -1, so the answer stays false.
bool PrivateCups::SchedulerRunning() const {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

RunResult PrivateCups::Client(const std::vector<std::string>& argv) const {
    // A value of CUPS_SERVER that starts with a slash is taken as a socket path, which keeps the
    // clients away from the system's scheduler.
    return RunCommand(argv, "", {"CUPS_SERVER=" + sSocket_}, 60);
}

// -E after -p enables the queue and lets it accept jobs; before -p it would ask for encryption.
// The part of the device URI after "qxfile:" is the directory the back end script writes to.
bool PrivateCups::AddQueue(const std::string& queue, const std::string& model,
                           const std::vector<std::string>& defaults) const {
    std::vector<std::string> argv = {"lpadmin", "-p",
                                     queue,     "-E",
                                     "-v",      "qxfile:" + (dir_ / "out").string(),
                                     "-m",      "quarnel/" + model + ".ppd"};
    for (const std::string& d : defaults) argv.insert(argv.end(), {"-o", d});
    return Client(argv).nExitStatus == 0;
}

bool PrivateCups::AddQueueWithPpd(const std::string& queue, const std::string& ppdPath) const {
    return Client({"lpadmin", "-p", queue, "-E", "-v", "qxfile:" + (dir_ / "out").string(), "-P",
                   ppdPath})
               .nExitStatus == 0;
}

// Returns the job number, or -1 with what lp printed in *error if error is not null. The options
// go to lp as they stand, so the caller supplies any "-o" itself.
int PrivateCups::Submit(const std::string& queue, const std::string& file,
                        const std::vector<std::string>& options, std::string* error) const {
    std::vector<std::string> argv = {"lp", "-d", queue};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    const RunResult r = Client(argv);
    std::smatch m;
    // The first part of the pattern is greedy, so a queue name may contain hyphens: "request id is
    // a-b-17" gives 17.
    if (r.nExitStatus == 0 &&
        std::regex_search(r.sOut, m, std::regex("request id is [^ ]+-([0-9]+)"))) {
        return std::atoi(m[1].str().c_str());
    }
    if (error != nullptr) *error = r.sOut + r.sErr;
    return -1;
}

// Without a connection, a response or one of the attributes, the fields concerned keep the values
// of a fresh JobState.
JobState PrivateCups::State(int job) const {
    JobState state;
    http_t* http = httpConnect2(sSocket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (http == nullptr) return state;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
    // cupsDoRequest frees the request, so only the response is deleted below.
    ipp_t* response = cupsDoRequest(http, request, "/jobs/");
    if (response != nullptr) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
            state.nState = ippGetInteger(a, 0);
        }
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(a); ++i) {
                state.sReasons += std::string(i ? " " : "") + ippGetString(a, i, nullptr);
            }
        }
        if (ipp_attribute_t* a =
                ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
            state.sMessage = ippGetString(a, 0, nullptr);
        }
        ippDelete(response);
    }
    httpClose(http);
    return state;
}

// Returns the last state read, also when the time is up or the scheduler has gone, so the caller
// has to check whether the job finished.
JobState PrivateCups::WaitForJob(int job, int nTimeoutSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
    JobState state;
    for (;;) {
        state = State(job);
        // Stopped (6) is where a job ends that a filter gave up on.
        if (state.Finished() || state.nState == 6) return state;
        if (std::chrono::steady_clock::now() > deadline || !SchedulerRunning()) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string PrivateCups::PrinterUri(const std::string& queue) const {
    return "ipp://127.0.0.1:" + std::to_string(nPort_) + "/printers/" + queue;
}

// The name has to match the one in the back end script, where $1 is the job number.
std::string PrivateCups::OutputPath(int job) const {
    return (dir_ / "out" / ("job-" + std::to_string(job) + ".prn")).string();
}

// There while the back end is still receiving data, and left behind if its copy fails.
std::string PrivateCups::PartialOutputPath(int job) const {
    return (dir_ / "out" / ("job-" + std::to_string(job) + ".partial")).string();
}

// An empty string means that no finished output appeared in time, or that the output itself is
// empty.
std::string PrivateCups::Output(int job) const {
    // The back end renames its file once its input has ended, which can be
    // a moment after the job is reported finished.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(OutputPath(job)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(OutputPath(job)) ? ReadFile(OutputPath(job)) : "";
}

// Finds processes by their environment, where cupsd hands its programs paths inside this
// directory. This also catches those whose parent has already ended.
std::vector<pid_t> PrivateCups::JobProcesses() const {
    std::vector<pid_t> pids;
    // The closing slash keeps a directory from matching a longer name: "/tmp/a1/" is not found in
    // "/tmp/a10/tmp".
    const std::string mark = dir_.Path().string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only entries made of digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::atoi(name.c_str());
        if (pid == pid_ || pid == getpid()) continue;
        // If the process has ended meanwhile or its environment cannot be read, the text is empty
        // and it is not listed.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        if (environment.find(mark) != std::string::npos) pids.push_back(pid);
    }
    return pids;
}

std::string PrivateCups::TempDir() const {
    return (dir_ / "tmp").string();
}

std::string PrivateCups::ErrorLogPath() const {
    return (dir_ / "log/error_log").string();
}

// Empty until cupsd has created the log, so Start() can add it to its messages without a check.
std::string PrivateCups::ErrorLog() const {
    return fs::exists(dir_ / "log/error_log") ? ReadFile(dir_ / "log/error_log") : "";
}

std::vector<std::string> PrivateCups::ErrorLines(int job) const {
    std::vector<std::string> lines;
    const std::string log = ErrorLog();
    // Matches lines of level E for this job and captures the text after the job mark. The bracket
    // after the number keeps job 7 from matching "[Job 70]", and the capture stops before the
    // newline, which the next match needs as its start.
    const std::regex pattern("\nE \\[[^\\]]*\\] \\[Job " + std::to_string(job) + "\\] ([^\n]*)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        lines.push_back((*it)[1]);
    }
    return lines;
}

}  // namespace qn::cupstest

namespace qn::cupstest {

void PrivateCupsTest::SetUp() {
    const std::string why = PrivateCups::Unavailable();
    if (!why.empty()) {
        if (RunningUnderCi()) FAIL() << "the CUPS tests cannot run: " << why;
        GTEST_SKIP() << "no private cupsd: " << why;
    }
    std::string reason;
    ASSERT_TRUE(cups_.Start(&reason)) << reason;
}

std::string PrivateCupsTest::WriteDocument(const std::string& name, const std::string& bytes) {
    const std::string path = (cups_.Dir() / name).string();
    WriteFile(path, bytes);
    chmod(path.c_str(), 0644);
    return path;
}

}  // namespace qn::cupstest
