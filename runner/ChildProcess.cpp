// Starting and awaiting the children of a job.
#include "runner/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace qn::runner {

namespace {

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel cannot give one (the wait then looks again every tenth of a second).
int OpenProcessFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// In the child: puts `from` onto `to` (or /dev/null for -1). False on failure.
bool PlaceDescriptor(int from, int to) {
    if (from == to) return true;
    if (from < 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) return false;
        const bool ok = null == to || dup2(null, to) == to;
        if (null != to) close(null);
        return ok;
    }
    return dup2(from, to) == to;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const char* pszName, const std::string& value) {
    const std::string prefix = std::string(pszName) + "=";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    }
    env.push_back(prefix + value);
    return env;
}

pid_t StartChild(const ChildLaunch& launch, const std::string& execFailure, int* pnError) {
    // Everything the child needs is made before fork: after it only calls
    // that are safe there.
    std::vector<std::string> args = launch.aArgv;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = launch.aEnvironment;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int in = launch.nStdin;
    const int out = launch.nStdout;
    const int err = launch.nStderr;

    // SIGTERM waits while the child is made, so that the caller's handler
    // never runs in the child.
    sigset_t term;
    sigset_t previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        *pnError = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return pid;
    }
    // The child ends its work properly if its parent goes away.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard error first, so that a failure below can still be told.
    if (!PlaceDescriptor(err, STDERR_FILENO) || !PlaceDescriptor(in, STDIN_FILENO) ||
        !PlaceDescriptor(out, STDOUT_FILENO)) {
        _exit(127);
    }
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    const char* why = std::strerror(errno);
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, execFailure.data(), execFailure.size());
    n = write(STDERR_FILENO, why, std::strlen(why));
    n = write(STDERR_FILENO, ".\n", 2);
    _exit(127);
}

int AwaitChild(pid_t pid, const CancelFlag& cancel, bool* pbTold) {
    int status = 0;
    const int processFd = *pbTold ? -1 : OpenProcessFd(pid);
    for (;;) {
        if (cancel.Raised() && !*pbTold) {
            kill(pid, SIGTERM);
            *pbTold = true;
        }
        const pid_t r = waitpid(pid, &status, *pbTold ? 0 : WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (r == 0) {
            pollfd fds[2] = {{processFd, POLLIN, 0}, {cancel.Fd(), POLLIN, 0}};
            poll(fds, 2, processFd >= 0 ? -1 : 100);
        }
    }
    if (processFd >= 0) close(processFd);
    return status;
}

std::string DescribeEnd(int nStatus) {
    if (nStatus >= 0 && WIFEXITED(nStatus)) return "status " + std::to_string(WEXITSTATUS(nStatus));
    if (nStatus >= 0 && WIFSIGNALED(nStatus)) {
        return "signal " + std::to_string(WTERMSIG(nStatus)) + " (" + strsignal(WTERMSIG(nStatus)) +
               ")";
    }
    return "an end that could not be awaited";
}

}  // namespace qn::runner
