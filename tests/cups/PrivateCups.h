// A private CUPS scheduler for one test: its own configuration, spool and
// log directories in a temporary directory, listening only on a unix socket
// of its own and on a free port of 127.0.0.1, with the installed driver
// (rastertoqx and the PPDs, found by lpinfo -m) and a test back end
// "qxfile" that writes each job to <output>/job-<id>.prn. The scheduler is
// stopped and everything removed when the object goes, whatever happened.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/cups/CupsTestSupport.h"

namespace qn::cupstest {

struct JobState {
    int nState = 0;  // IPP job-state: 3 pending .. 9 completed, 0 unknown
    std::string sReasons;
    std::string sMessage;                          // job-printer-state-message
    bool Finished() const { return nState >= 7; }  // canceled, aborted or completed
};

// The driver the scheduler runs: the filter rastertoqx, and the directory of
// PPDs that lpinfo -m lists as "quarnel/...".
struct CupsDriver {
    std::string sFilter;
    std::string sPpdDir;
};

class PrivateCups {
  public:
    PrivateCups() = default;  // the driver of the test install
    explicit PrivateCups(CupsDriver driver) : driver_(std::move(driver)) {}
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Why no scheduler can run here (not root, no cupsd, no user lp), or "".
    static std::string Unavailable();

    // Writes the configuration (Start does it too): for cupsfilter, which
    // reads cups-files.conf for the filters.
    bool Prepare();
    std::string FilesConf() const;
    // The unix socket clients reach it by (CUPS_SERVER).
    const std::string& Socket() const { return sSocket_; }

    // Starts the scheduler and waits until it answers. False with *reason.
    bool Start(std::string* reason);
    // Stops it and starts it again (it reads its configuration anew).
    bool Restart(std::string* reason);

    // A client program (lp, lpadmin, lpinfo, cancel) run against it.
    RunResult Client(const std::vector<std::string>& argv) const;

    // lpadmin -p queue -E -v qxfile:... -m quarnel/<model>.ppd [-o default...].
    bool AddQueue(const std::string& queue, const std::string& model,
                  const std::vector<std::string>& defaults = {}) const;

    // The same with a PPD file of the test's own (lpadmin -P).
    bool AddQueueWithPpd(const std::string& queue, const std::string& ppdPath) const;

    // lp -d queue options file; the job id, or -1 (the reason in *error).
    int Submit(const std::string& queue, const std::string& file,
               const std::vector<std::string>& options, std::string* error = nullptr) const;

    JobState State(int job) const;
    // Waits until the job has finished (or stopped); its last state.
    JobState WaitForJob(int job, int nTimeoutSeconds = 90) const;

    // The queue's IPP URI on the scheduler's loopback port.
    std::string PrinterUri(const std::string& queue) const;

    std::string OutputPath(int job) const;
    std::string PartialOutputPath(int job) const;  // while the back end still writes
    std::string Output(int job) const;

    // Processes (other than the scheduler) that carry this scheduler's
    // directories in their environment: filters, back ends, engines.
    std::vector<pid_t> JobProcesses() const;
    std::string TempDir() const;  // the scheduler's TempDir, the filters' TMPDIR
    std::string ErrorLog() const;
    std::string ErrorLogPath() const;
    // The texts of the scheduler's error lines ("E [...] [Job n] text") for a job.
    std::vector<std::string> ErrorLines(int job) const;
    bool SchedulerRunning() const;
    const test::TempDir& Dir() const { return dir_; }

  private:
    void Stop();

    CupsDriver driver_{InstalledFilterPath(), InstalledPpdDir()};
    test::TempDir dir_;
    std::string sSocket_;
    int nPort_ = 0;
    pid_t pid_ = -1;
    bool bPrepared_ = false;
};

// A test with a private scheduler of its own, started for it: skipped with
// the reason where none can run, failed so under CI.
class PrivateCupsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // A document file the scheduler (user lp) may read.
    std::string WriteDocument(const std::string& name, const std::string& bytes);

    PrivateCups cups_;
};

}  // namespace qn::cupstest
