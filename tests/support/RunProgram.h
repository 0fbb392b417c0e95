// Running a program as a user or the spooler would: arguments, standard input
// from a file, a changed environment, and both output streams collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qn::test {

struct RunResult {
    int nExitStatus = -1;  // exit status, or -1 when a signal ended the program
    int nSignal = 0;       // the signal that ended it
    std::string sOut;      // standard output, as bytes
    std::string sErr;      // standard error
};

// Runs argv[0] with the arguments argv (argv[0] included), standard input
// from `stdinPath` (/dev/null when empty) and the environment changed by
// `env` ("NAME=value", or "NAME" alone to remove it). The streams are read as
// they come, so a program may write any amount.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                     const std::vector<std::string>& env = {});

// Runs a command line through /bin/sh (for redirections such as >/dev/full).
RunResult RunShell(const std::string& command);

// A word quoted for /bin/sh.
std::string ShellQuote(const std::string& word);

// A program left running with its standard input and output on pipes of the
// test, for tests that feed it, watch it and signal it while it works (as a
// spooler cancelling a job does). Standard error goes to `errPath`. The
// program is killed when the object goes before Finish.
class RunningProgram {
  public:
    explicit RunningProgram(const std::vector<std::string>& argv,
                            const std::string& errPath = "/dev/null",
                            const std::vector<std::string>& env = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Writes bytes to its standard input (blocking; call from a thread of its
    // own when the program's output must be read meanwhile).
    void Send(const std::string& bytes);
    void CloseInput();

    // Reads what arrives within `quiet` of the last byte, for at most `limit`.
    void ReadUntilQuiet(std::chrono::milliseconds quiet,
                        std::chrono::seconds limit = std::chrono::seconds(20));
    // Reads until `count` bytes have arrived (or 20 seconds have passed).
    void ReadAtLeast(std::size_t count);
    // Reads until `count` bytes have arrived and no byte more, as a printer
    // that has taken that much; false at the end of the output or after 20
    // seconds.
    bool ReadExactly(std::size_t count);
    // Reads until `marker` has arrived; false when it has not within `limit`.
    bool ReadUntil(const std::string& marker,
                   std::chrono::seconds limit = std::chrono::seconds(20));
    // Reads to the end of the output and waits for the exit: the wait status.
    int Finish();

    // Waits, reading nothing, until the program has filled its output pipe
    // (more than half of it, as far as the pipe's pages go) and writes no
    // more for 300 ms: it waits for its reader. False when that does not
    // happen within a minute.
    bool WaitForStalledOutput();
    // Waits, reading nothing, for the exit (a minute at most); whether it came.
    bool WaitForExit();

    bool StillRunning();
    void Signal(int sig);
    const std::string& Output() const { return m_output; }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_status = 0;
    bool m_reaped = false;
    std::string m_output;
};

}  // namespace qn::test
