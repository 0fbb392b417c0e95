// The print engine as a child process: the unchanged inkfilter, reading the
// job's pages as PPM from a pipe, with a resource file and a paper
// information written for this job alone into a private directory (the
// model's installed resource file is never touched). Its printer stream and
// its status lines go to the descriptors the caller names: the caller's own
// standard output and standard error unless it asks otherwise.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/CancelFlag.h"

namespace qn::runner {

// A directory of the job's own under $TMPDIR, removed with everything in it
// when the job ends: the engine's files, its spool files for uncollated
// copies (its TMPDIR points here) and whatever else the job keeps there.
class PrivateDir {
  public:
    PrivateDir() = default;
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    // Makes "$TMPDIR/<pszPrefix>-XXXXXX" (TMPDIR unset: /tmp).
    bool Create(const char* pszPrefix, std::string* reason);
    const std::string& Path() const { return sPath_; }
    std::string File(const char* pszName) const { return sPath_ + "/" + pszName; }

  private:
    std::string sPath_;
};

// How the engine is started.
struct EngineLaunch {
    std::string sProgram;           // the inkfilter to run
    std::string sPaperInfo;         // its -pi
    std::string sResourceFile;      // its -rc
    std::string sTempDir;           // its TMPDIR
    int nOutputFd = STDOUT_FILENO;  // receives the printer stream
    int nStatusFd = STDERR_FILENO;  // receives the status lines
};

class EngineProcess {
  public:
    // Every wait of the engine's job watches `cancel` (opened by the caller).
    explicit EngineProcess(const CancelFlag& cancel) : cancel_(cancel) {}
    ~EngineProcess();  // a running engine is cancelled
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Starts `sProgram -pi sPaperInfo -rc sResourceFile` with TMPDIR set to
    // sTempDir. False with a reason.
    bool Start(const EngineLaunch& launch, std::string* reason);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Queues page bytes for the engine, sending them when enough have come.
    // False once the engine stopped reading or the job was cancelled.
    bool Send(const std::uint8_t* pBytes, std::size_t nBytes);
    bool Flush();

    // Ends the page stream and waits for the engine: true when it ended
    // with status 0, or when the job was cancelled; otherwise *reason says
    // how it ended.
    bool Finish(std::string* reason);

    // The job was cancelled: the engine gets SIGTERM (it ends its sheet with
    // a form feed and resets the printer), its page stream is closed (between
    // sheets it then ends the job the same way) and the caller waits for it.
    void Cancel();

  private:
    bool WriteAll(const std::uint8_t* p, std::size_t n);
    int Wait();

    const CancelFlag& cancel_;
    pid_t pid_ = -1;
    int nPipeFd_ = -1;
    bool bCancelled_ = false;
    std::vector<std::uint8_t> aQueue_;
};

}  // namespace qn::runner
