// The Printer Application as its tests run it: the installed
// quarnel-printer-app started as a server in a mount namespace of its own
// (a private /run, where its local socket lies, and for the tests of the
// authentication a PAM configuration of the test over /etc/pam.d), on a
// free port of 127.0.0.1, with its state file, spool, log, temporary files
// and the printers' output directories in a temporary directory. Printers
// are added with a file device, one file per job named after the job. The
// server is stopped and everything removed when the object goes.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/CiRun.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn::apptest {

// The users the tests' PAM configuration knows, both with kPassword: the
// administrator (in the administrators' group, root) and a user who is not.
inline constexpr const char* kAdminUser = "root";
inline constexpr const char* kOtherUser = "daemon";
inline constexpr const char* kPassword = "qx-admin-secret";
// The requesting-user-name of the tests' jobs, who owns them.
inline constexpr const char* kJobUser = "tester";

struct ServerOptions {
    bool bAuthentication = false;       // configuration changes need kAdminUser's password
    std::vector<std::string> aOptions;  // further "-o name=value" of the server
};

// A job attribute for Submit: "copies" = "3", "media-col" = "{...}",
// "quarnel-mirror" = "true" (booleans, numbers and keywords of the vendor
// attributes by their form).
using Attribute = std::pair<std::string, std::string>;

struct JobState {
    int nState = 0;  // IPP job-state: 3 pending .. 9 completed, 0 unknown
    std::string sReasons;
    std::string sMessage;
    int nImpressions = -1;  // job-impressions-completed
    bool Finished() const { return nState >= IPP_JSTATE_CANCELED; }
};

class AppServer {
  public:
    explicit AppServer(ServerOptions options = {});
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // Why no server can run here, or "".
    static std::string Unavailable();
    static std::string ProgramPath();

    // Starts the server (the same port, state and spool again after a Stop)
    // and waits until it answers. False with a reason.
    bool Start(std::string* reason);
    // Stops it as a service manager does (SIGTERM) and waits for its end.
    void Stop();
    bool Running() const;

    int Port() const { return nPort_; }
    pid_t Pid() const { return pid_; }
    std::string PrinterUri(const std::string& printer) const;
    std::string WebUrl(const std::string& path) const;
    const test::TempDir& Dir() const { return dir_; }
    std::string Log() const;

    // One of the application's sub-commands, run against the server through
    // its local socket (as root on the machine does).
    test::RunResult Command(const std::vector<std::string>& args) const;
    // Adds a printer with the driver, printing into OutputDir(name) or to
    // the device URI given.
    bool AddPrinter(const std::string& name, const std::string& driver, std::string* reason,
                    const std::string& deviceUri = "");
    std::string OutputDir(const std::string& printer) const;
    std::string OutputFile(const std::string& printer, const std::string& jobName) const;

    // IPP over the server's port, as kJobUser. Submit prints a file
    // (job-name jobName), or with no file creates a job that waits for its
    // document; the job's id, or 0 with the reason.
    int Submit(const std::string& printer, const std::string& file, const std::string& format,
               const std::string& jobName, const std::vector<Attribute>& attributes,
               std::string* reason);
    // The (last) document of a created job.
    bool SendDocument(const std::string& printer, int job, const std::string& file,
                      const std::string& format, std::string* reason);
    // A job's state as its owner sees it.
    JobState State(const std::string& printer, int job, const char* pszOwner = kJobUser);
    JobState WaitForJob(const std::string& printer, int job, int nTimeoutSeconds = 120,
                        const char* pszOwner = kJobUser);
    // Cancel-Job as `user`, with no password.
    bool Cancel(const std::string& printer, int job, const char* pszUser = kJobUser);
    // Sends a request (owned by the call) to `resource`; the response (the
    // caller's to delete), or null, and the HTTP status in *pStatus. With a
    // user, as that user with `pszPassword`.
    ipp_t* Request(ipp_t* request, const std::string& resource, const char* pszUser = nullptr,
                   const char* pszPassword = kPassword, http_status_t* pStatus = nullptr);

    // Processes the server started (engines, renderers) that still run.
    std::vector<pid_t> Children() const;

    // The server's /etc/hostname: a copy of the machine's, made at the first start.
    std::string HostnameCopy() const;

  private:
    bool WriteAuthentication(std::string* reason) const;
    // A request about one job, as `pszUser`.
    ipp_t* JobRequest(ipp_op_t operation, const std::string& printer, int job,
                      const char* pszUser) const;

    ServerOptions options_;
    test::TempDir dir_;
    int nPort_ = 0;
    pid_t pid_ = -1;
};

// "completed", "aborted": the name of a job-state value, for messages.
std::string JobStateName(int nState);

using test::RunningUnderCi;

// Whether something answers on a port of 127.0.0.1.
bool Answers(int port);

}  // namespace qn::apptest
