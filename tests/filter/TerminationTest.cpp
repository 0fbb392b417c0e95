// SIGTERM sent to a running inkfilter that waits for more of its page stream
// on a pipe, as the spooler does when a job is cancelled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/filter/FilterTestSupport.h"
#include "tests/filter/StreamParser.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

// inkfilter with its standard input and output on pipes of the test.
class RunningFilter {
  public:
    RunningFilter(const std::vector<std::string>& args, const std::string& errPath) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe";
        std::signal(SIGPIPE, SIG_IGN);  // a filter that has ended must not end the test
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(QN_INKFILTER));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~RunningFilter() {
        CloseInput();
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_in, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    void CloseInput() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
    }
    // Reads what arrives within `quiet` of the last byte (at most `limit` in all).
    void ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd pfd{m_out, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0) return;
            char buf[65536];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) return;
            m_output.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Reads until `count` bytes have arrived.
    void ReadAtLeast(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (m_output.size() < count && std::chrono::steady_clock::now() < end)
            ReadUntilQuiet(1000ms, 1s);
    }
    // Reads to the end of the output and waits for the exit.
    int Finish() {
        for (;;) {
            if (m_reaped) {  // the output left in the pipe
                char rest[65536];
                const ssize_t n = read(m_out, rest, sizeof rest);
                if (n <= 0) return m_status;
                m_output.append(rest, static_cast<std::size_t>(n));
                continue;
            }
            char buf[65536];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) break;
            m_output.append(buf, static_cast<std::size_t>(n));
        }
        waitpid(m_pid, &m_status, 0);
        m_reaped = true;
        return m_status;
    }
    bool StillRunning() {
        if (m_reaped) return false;
        m_reaped = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return !m_reaped;
    }
    int Status() const { return m_status; }
    // Waits until the filter has filled the output pipe, as far as the pipe's
    // pages go, and writes no more (it now waits for the printer); false if
    // that does not happen.
    bool WaitForFullOutput() {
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
    // Waits for the exit without reading the output; false if it does not come.
    bool WaitForExit() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (StillRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        return m_reaped;
    }
    void Signal(int sig) { kill(m_pid, sig); }
    const std::string& Output() const { return m_output; }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_status = 0;
    bool m_reaped = false;
    std::string m_output;
};

constexpr std::size_t kPreambleBytes = 3328 + 7;
constexpr std::size_t kPageSetupBytes = 43;

class TerminationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pi = dir.File("paperinf", "A4:A4\t4760\t6779\nLetter:small\t64\t40\n");
        errPath = (dir / "stderr").string();
    }
    std::vector<std::string> Args(const std::string& settings) {
        return {"-pi", pi, "-rc", dir.File("rc", "[QX121]\n" + settings)};
    }
    test::TempDir dir;
    std::string pi;
    std::string errPath;
};

TEST_F(TerminationTest, DuringASheetEndsWithFormFeedAndReset) {
    RunningFilter filter(Args("PaperType=A4\nRResolution=Normal\n"), errPath);
    std::thread writer([&] {
        filter.Send("P6\n4760 6779\n255\n" + std::string(100000, '\x20'));
    });  // a part of the first band
    writer.join();
    filter.ReadAtLeast(kPreambleBytes + kPageSetupBytes);
    ASSERT_EQ(filter.Output().size(), kPreambleBytes + kPageSetupBytes);
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = filter.Output();
    EXPECT_EQ(test::Hex(out.substr(kPreambleBytes + kPageSetupBytes)),
              test::Hex(std::string("\x0C\x1B\x40", 3)));
    EXPECT_EQ(test::ReadFileText(errPath), "");
}

TEST_F(TerminationTest, DuringADraftSheetDropsTheHeldTail) {
    RunningFilter filter(Args("PaperType=A4\nRResolution=Draft\n"), errPath);
    // Three whole bands (1536 of the 1694 lines) and a part of the fourth:
    // the paper passes the hold-back position (1.88 inch before the end of
    // the printable length) inside the third band.
    // Once the fourth band is being read (all input taken but what the pipe
    // and the reader's buffer hold), the third band has been printed.
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        filter.Send("P6\n1190 1694\n255\n" + std::string(1190 * 3 * 1600, '\x00'));
        sent = true;
    });
    while (!sent) filter.ReadUntilQuiet(50ms, 1s);
    writer.join();
    filter.ReadUntilQuiet(300ms);
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const test::ParsedStream s = test::ParseCommandStream(filter.Output());
    ASSERT_TRUE(s.bOk) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    // The abort's form feed and ESC @ follow the last block sent before the
    // hold began; nothing of the held tail, and no held form feed.
    const std::uint32_t tailStart = 160 * (6892 / 4) - 45120;
    const std::uint32_t step = 94 * 160;
    EXPECT_GT(s.sheets[0].nFeed, tailStart);
    EXPECT_LE(s.sheets[0].nFeed, tailStart + step);
    EXPECT_FALSE(s.sheets[0].bHeldFormFeed);
    EXPECT_FALSE(s.sheets[0].bMarker);
    EXPECT_EQ(test::ReadFileText(errPath), "");
}

// A printer that stopped taking data: the filter waits for it with SIGTERM let
// in, so a cancel ends the job at once. The abort's form feed and reset still
// reach a printer that takes data again; one that never does, holds the
// filter only for a bounded wait.
TEST_F(TerminationTest, WhileThePrinterStallsEndsTheJobPromptly) {
    for (const bool drained : {true, false}) {
        SCOPED_TRACE(drained ? "the printer takes data again" : "the printer never takes data");
        RunningFilter filter(Args("PaperType=A4\nRResolution=Normal\n"), errPath);
        std::thread writer(
            [&] { filter.Send("P6\n4760 6779\n255\n" + std::string(4760 * 3 * 1536, '\x20')); });
        const bool stalled = filter.WaitForFullOutput();
        EXPECT_TRUE(stalled) << "the output never filled";
        filter.Signal(SIGTERM);
        if (!drained) {
            EXPECT_TRUE(filter.WaitForExit()) << "the filter is held by the printer";
        }
        const int status = filter.Finish();
        filter.CloseInput();
        writer.join();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (drained) {
            ASSERT_GE(filter.Output().size(), 3u);
            EXPECT_EQ(test::Hex(filter.Output().substr(filter.Output().size() - 3)),
                      test::Hex(std::string("\x0C\x1B\x40", 3)));
        }
        EXPECT_EQ(test::ReadFileText(errPath), "");
    }
}

TEST_F(TerminationTest, BetweenSheetsIsIgnored) {
    RunningFilter filter(Args("PaperType=Letter\nRResolution=Normal\n"), errPath);
    const std::string page = test::PpmPage(64, 40, std::string(64 * 40 * 3, '\x30'));
    filter.Send(page);
    // The small sheet's output arrives in two flushes: the preamble with the
    // page setup, then the raster with the form feed that ends the sheet.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((filter.Output().size() <= kPreambleBytes + kPageSetupBytes ||
            filter.Output().back() != '\x0C') &&
           std::chrono::steady_clock::now() < end) {
        filter.ReadUntilQuiet(50ms, 1s);
    }
    ASSERT_EQ(filter.Output().back(), '\x0C');
    filter.Signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(filter.StillRunning());
    filter.Send(page);
    filter.CloseInput();
    const int status = filter.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const test::ParsedStream s = test::ParseCommandStream(filter.Output());
    ASSERT_TRUE(s.bOk) << s.error;
    EXPECT_EQ(s.sheets.size(), 2u);
    EXPECT_EQ(test::ReadFileText(errPath), "INFO: The printer is ready to print.\n");
}

TEST_F(TerminationTest, BeforeTheFirstSheetTakesTheDefaultAction) {
    RunningFilter filter(Args("PaperType=Letter\nRResolution=Normal\n"), errPath);
    std::this_thread::sleep_for(100ms);
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(filter.Output(), "");
}

}  // namespace
}  // namespace qn
