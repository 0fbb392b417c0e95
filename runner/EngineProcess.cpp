// The print engine run as a child process: its start, its page stream, its end and its cancel.
#include "runner/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runner/ChildProcess.h"

namespace qn::runner {

namespace {

constexpr std::size_t kQueueSize = 1 << 18;  // bytes handed to the engine per write

}  // namespace

PrivateDir::~PrivateDir() {
    if (sPath_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(sPath_, ignored);
}

bool PrivateDir::Create(const char* pszPrefix, std::string* reason) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + pszPrefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        *reason = "The filter cannot make its temporary directory in " +
                  pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno) + ".";
        return false;
    }
    sPath_ = pattern;
    return true;
}

EngineProcess::~EngineProcess() {
    if (Running()) Cancel();
}

bool EngineProcess::Start(const EngineLaunch& launch, std::string* reason) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *reason = std::string("The filter cannot make a pipe to the print engine: ") +
                  std::strerror(errno) + ".";
        return false;
    }
    ChildLaunch child;
    child.aArgv = {launch.sProgram, "-pi", launch.sPaperInfo, "-rc", launch.sResourceFile};
    child.aEnvironment = EnvironmentWith("TMPDIR", launch.sTempDir);
    child.nStdin = fds[0];
    child.nStdout = launch.nOutputFd;
    child.nStderr = launch.nStatusFd;
    int error = 0;
    const pid_t pid = StartChild(
        child, "ERROR: The print engine " + launch.sProgram + " cannot be started: ", &error);
    close(fds[0]);
    if (pid < 0) {
        *reason =
            std::string("The filter cannot start the print engine: ") + std::strerror(error) + ".";
        close(fds[1]);
        return false;
    }
    pid_ = pid;
    nPipeFd_ = fds[1];
    aQueue_.reserve(kQueueSize);
    return true;
}

bool EngineProcess::Send(const std::uint8_t* pBytes, std::size_t nBytes) {
    while (nBytes > 0) {
        const std::size_t room = kQueueSize - aQueue_.size();
        const std::size_t take = nBytes < room ? nBytes : room;
        aQueue_.insert(aQueue_.end(), pBytes, pBytes + take);
        pBytes += take;
        nBytes -= take;
        if (aQueue_.size() == kQueueSize && !Flush()) return false;
    }
    return true;
}

bool EngineProcess::Flush() {
    const bool ok = WriteAll(aQueue_.data(), aQueue_.size());
    aQueue_.clear();
    return ok;
}

// Writes while watching for a cancel; the pipe stays blocking, poll says
// when there is room.
bool EngineProcess::WriteAll(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (nPipeFd_ < 0 || cancel_.Raised()) return false;
        pollfd fds[2] = {{nPipeFd_, POLLOUT, 0}, {cancel_.Fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (cancel_.Raised()) return false;
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) continue;
        const ssize_t written = write(nPipeFd_, p, n);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;  // EPIPE: the engine has stopped reading
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

// Waits for the engine's end, watching for a cancel until the engine has
// been told to stop; after that it ends by itself.
int EngineProcess::Wait() {
    bool bTold = bCancelled_;
    const int status = AwaitChild(pid_, cancel_, &bTold);
    bCancelled_ = bCancelled_ || bTold;
    pid_ = -1;
    return status;
}

bool EngineProcess::Finish(std::string* reason) {
    const bool sent = Flush() || cancel_.Raised();
    if (nPipeFd_ >= 0) close(nPipeFd_);
    nPipeFd_ = -1;
    const int status = Wait();
    if (bCancelled_ || cancel_.Raised()) return true;
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (sent) return true;
        *reason = "The print engine stopped reading the pages.";
        return false;
    }
    if (status >= 0 && WIFEXITED(status)) {
        *reason =
            "The print engine failed with status " + std::to_string(WEXITSTATUS(status)) + ".";
    } else if (status >= 0 && WIFSIGNALED(status)) {
        *reason = "The print engine was stopped by " + DescribeEnd(status) + ".";
    } else {
        *reason = "The print engine's end could not be awaited.";
    }
    return false;
}

void EngineProcess::Cancel() {
    if (!Running()) return;
    bCancelled_ = true;
    kill(pid_, SIGTERM);
    if (nPipeFd_ >= 0) close(nPipeFd_);
    nPipeFd_ = -1;
    aQueue_.clear();
    Wait();
}

}  // namespace qn::runner
