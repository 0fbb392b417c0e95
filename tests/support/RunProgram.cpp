// Running a program with arguments, input, environment and both output streams collected.
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qn::test {

namespace {

// Reads what the pipe holds; closes the stream at its end.
void Drain(int fd, std::string* sink, bool* open) {
    // One read per call. An interrupted or empty read leaves the stream open, and the caller polls
    // again.
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        sink->append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        *open = false;
    }
}

// In the child: the environment as the caller asked.
void ChangeEnvironment(const std::vector<std::string>& env) {
    for (const std::string& setting : env) {
        // A bare name removes the variable. The split is at the first equals sign, so "A=b=c" sets
        // A to "b=c".
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) {
            unsetenv(setting.c_str());
        } else {
            setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
    }
}

// In the child: the descriptors, the environment and the program.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, int in, int out, int err,
                            const std::vector<std::string>& env) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The originals are surplus once duplicated; numbers up to 2 are kept because they now are the
    // standard streams.
    for (int fd : {in, out, err})
        if (fd > STDERR_FILENO) close(fd);
    ChangeEnvironment(env);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path. It passes on the current environment,
    // which is why the changes come first.
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinPath,
                     const std::vector<std::string>& env) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        // 126 marks input that could not be opened, 127 a program that could not be started.
        if (in < 0) _exit(126);
        close(outPipe[0]);
        close(errPipe[0]);
        ExecChild(argv, in, outPipe[1], errPipe[1], env);
    }
    // While the parent held a write end, the pipe would never report its end and the loop below
    // would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        // poll ignores a negative descriptor, which takes a finished stream out of the wait.
        // Watching both pipes together keeps the child from blocking on one while the parent waits
        // on the other.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A hang-up may come without data; Drain must still run, as its zero-length read is what
        // marks the stream closed.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            Drain(outPipe[0], &result.sOut, &outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            Drain(errPipe[0], &result.sErr, &errOpen);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.nExitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.nSignal = WTERMSIG(status);
    }
    return result;
}

RunResult RunShell(const std::string& command) {
    return RunProgram({"/bin/sh", "-c", command});
}

// A quote inside the word closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'. An empty word becomes '' and remains an argument.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& errPath,
                               const std::vector<std::string>& env) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    // The setting is process-wide, outlasts this object and is inherited by the child through
    // exec.
    std::signal(SIGPIPE, SIG_IGN);  // a program that has ended must not end the test
    std::fflush(nullptr);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) _exit(126);
        close(in[1]);
        close(out[0]);
        ExecChild(argv, in[0], out[1], err, env);
    }
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

RunningProgram::~RunningProgram() {
    CloseInput();
    if (m_out >= 0) close(m_out);
    // An unreaped child is killed first so that the wait can't hang, then collected so that no
    // zombie remains.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// Blocks while the pipe is full. A write error, such as the reader having gone, ends the sending
// without a report.
void RunningProgram::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_in, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void RunningProgram::CloseInput() {
    if (m_in >= 0) close(m_in);
    // The -1 makes a second call, such as the destructor's, do nothing.
    m_in = -1;
}

// Each arrival restarts the quiet period. The limit is checked only between waits, so the call may
// overrun it by one quiet period.
void RunningProgram::ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0) return;
        std::array<char, 65536> buffer{};
        const ssize_t n = read(m_out, buffer.data(), buffer.size());
        if (n <= 0) return;
        m_output.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// May return with fewer bytes after about 20 seconds, so callers need to check what arrived.
void RunningProgram::ReadAtLeast(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_output.size() < count && std::chrono::steady_clock::now() < end)
        ReadUntilQuiet(std::chrono::milliseconds(1000), std::chrono::seconds(1));
}

bool RunningProgram::ReadExactly(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::array<char, 65536> buffer{};
    while (m_output.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd pfd{m_out, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n =
            read(m_out, buffer.data(), std::min(buffer.size(), count - m_output.size()));
        if (n <= 0) return false;
        m_output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

bool RunningProgram::ReadUntil(const std::string& marker, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Searches everything collected so far, so a marker from earlier output matches at once.
    while (m_output.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        ReadUntilQuiet(std::chrono::milliseconds(1000), std::chrono::seconds(1));
    }
    return true;
}

// Reads to the end before waiting, since a program blocked on a full pipe could not exit. The
// result is the raw wait status, to be taken apart with WIFEXITED and its relatives.
int RunningProgram::Finish() {
    for (;;) {
        std::array<char, 65536> buffer{};
        const ssize_t n = read(m_out, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        m_output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    while (!m_reaped && waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    return m_status;
}

// Stalled means the unread count stayed the same for over 300 ms while above half the pipe's
// capacity, for example over 32768 of 65536 bytes. Nothing is read here, as that would let the
// program go on.
bool RunningProgram::WaitForStalledOutput() {
    using namespace std::chrono_literals;
    const int capacity = fcntl(m_out, F_GETPIPE_SZ);
    const auto end = std::chrono::steady_clock::now() + 60s;
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end && StillRunning()) {
        int unread = 0;
        if (ioctl(m_out, FIONREAD, &unread) != 0) return false;
        const auto now = std::chrono::steady_clock::now();
        if (unread != last) {
            last = unread;
            since = now;
        } else if (unread > capacity / 2 && now - since > 300ms) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Output is not drained meanwhile, so a program stuck on a full pipe makes this return false after
// 60 seconds.
bool RunningProgram::WaitForExit() {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (StillRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    return m_reaped;
}

bool RunningProgram::StillRunning() {
    if (m_reaped) return false;
    // WNOHANG yields 0 while the child runs. Once it has ended, this call collects it and keeps
    // the status for Finish.
    m_reaped = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return !m_reaped;
}

void RunningProgram::Signal(int sig) {
    kill(m_pid, sig);
}

}  // namespace qn::test
