// The print engine as a child process: the unchanged inkfilter, reading the
// job's pages as PPM from a pipe, with a resource file and a paper
// information written for this job alone into a private directory (the
// model's installed resource file is never touched). Its printer stream goes
// straight to the filter's standard output, its status lines to the
// filter's standard error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qn::rastertoqx {

// A directory of the job's own under $TMPDIR (the spooler's temporary
// directory), removed with everything in it when the filter ends: the
// engine's files, its spool files for uncollated copies (its TMPDIR points
// here) and the copy of the job kept for collated copies.
class PrivateDir {
  public:
    PrivateDir() = default;
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    bool Create(std::string* reason);
    const std::string& Path() const { return sPath_; }
    std::string File(const char* pszName) const { return sPath_ + "/" + pszName; }

  private:
    std::string sPath_;
};

class EngineProcess {
  public:
    EngineProcess() = default;
    ~EngineProcess();  // a running engine is cancelled
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Starts `sProgram -pi sPaperInfo -rc sResourceFile` with TMPDIR set to
    // sTempDir. False with a reason.
    bool Start(const std::string& sProgram, const std::string& sPaperInfo,
               const std::string& sResourceFile, const std::string& sTempDir, std::string* reason);
    bool Running() const { return pid_ > 0; }

    // Queues page bytes for the engine, sending them when enough have come.
    // False once the engine stopped reading or the job was cancelled.
    bool Send(const std::uint8_t* pBytes, std::size_t nBytes);
    bool Flush();

    // Ends the page stream and waits for the engine: true when it ended
    // with status 0; otherwise *reason says how it ended.
    bool Finish(std::string* reason);

    // The job was cancelled: the engine gets SIGTERM (it ends its sheet with
    // a form feed and resets the printer), its page stream is closed (between
    // sheets it then ends the job the same way) and the filter waits for it.
    void Cancel();

  private:
    bool WriteAll(const std::uint8_t* p, std::size_t n);
    int Wait();

    pid_t pid_ = -1;
    int nPipeFd_ = -1;
    bool bCancelled_ = false;
    std::vector<std::uint8_t> aQueue_;
};

}  // namespace qn::rastertoqx
