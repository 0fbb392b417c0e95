// The print engine run as a child process: its start, its page stream, its end and its cancel.
#include "runner/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace qn::runner {

namespace {

constexpr std::size_t kQueueSize = 1 << 18;  // bytes handed to the engine per write

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel cannot give one (the wait then looks again every tenth of a second).
int OpenProcessFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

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
    // Everything the child needs is made before fork: after it only calls
    // that are safe there.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + launch.sTempDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = launch.sProgram;
    std::string pi = launch.sPaperInfo;
    std::string rc = launch.sResourceFile;
    char piOption[] = "-pi";
    char rcOption[] = "-rc";
    char* argv[] = {program.data(), piOption, pi.data(), rcOption, rc.data(), nullptr};
    const std::string execFailure =
        "ERROR: The print engine " + launch.sProgram + " cannot be started: ";

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *reason = std::string("The filter cannot make a pipe to the print engine: ") +
                  std::strerror(errno) + ".";
        return false;
    }
    // SIGTERM waits while the child is made, so that the caller's handler
    // never runs in the child.
    sigset_t term;
    sigset_t previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        *reason =
            std::string("The filter cannot start the print engine: ") + std::strerror(errno) + ".";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The engine ends its job properly if the filter itself is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(fds[0], STDIN_FILENO) < 0) _exit(127);
        if (launch.nOutputFd != STDOUT_FILENO && dup2(launch.nOutputFd, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        if (launch.nStatusFd != STDERR_FILENO && dup2(launch.nStatusFd, STDERR_FILENO) < 0) {
            _exit(127);
        }
        close_range(3, ~0U, 0);
        execve(argv[0], argv, envp.data());
        const char* why = std::strerror(errno);
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, execFailure.data(), execFailure.size());
        n = write(STDERR_FILENO, why, std::strlen(why));
        n = write(STDERR_FILENO, ".\n", 2);
        _exit(127);
    }
    close(fds[0]);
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
    int status = 0;
    bool bTold = bCancelled_;
    const int processFd = bTold ? -1 : OpenProcessFd(pid_);
    for (;;) {
        if (cancel_.Raised() && !bTold) {
            kill(pid_, SIGTERM);  // a cancel while the engine prints the last sheets
            bTold = true;
            bCancelled_ = true;
        }
        const pid_t r = waitpid(pid_, &status, bTold ? 0 : WNOHANG);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (r == 0) {
            pollfd fds[2] = {{processFd, POLLIN, 0}, {cancel_.Fd(), POLLIN, 0}};
            poll(fds, 2, processFd >= 0 ? -1 : 100);
        }
    }
    if (processFd >= 0) close(processFd);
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
        *reason = std::string("The print engine was stopped by signal ") +
                  std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ").";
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
