// A job cancelled as the spooler cancels it: SIGTERM to the real inkfilter
// at many moments of a job, in every class, colour and mono, with the
// printer's side as (a) a regular file, (b) a pipe read at a printer's pace
// and (c) a pipe nobody reads until after the signal. Whatever the moment,
// the stream is the complete job's stream cut between two whole commands (a
// raster block counting as one), then a form feed and the printer reset
// (the form feed only where the cut sheet has not had its own); and inkview
// says so: "cancelled inside page N: every command whole".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/CancelledJob.h"
#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

using namespace std::chrono_literals;

// The sanitizer builds, which look for faults of memory rather than of
// timing, take a fifth of the moments: every ASan binary starts slowly.
#ifdef QN_SANITIZED
constexpr int kMoments = 10;
#else
constexpr int kMoments = 50;
#endif
// The printer's pipe: small, so that the filter is soon held by it.
constexpr int kPipeSize = 16384;
// A printer's pace: 200 KB/s, in pieces of 2 KB. The pipe is read at that
// pace over the last 16 KB before the moment (as fast as the filter writes
// before that, which keeps the test short).
constexpr std::size_t kPacedBytes = 16384;
constexpr std::size_t kPacePiece = 2048;
constexpr auto kPaceInterval = 10ms;

enum class Printer { kFile, kPacedPipe, kUnreadPipe };

struct CancelJob {
    const char* pszName;
    Settings settings;
    int nWidth600;  // the printable area, 600-dpi dots
    int nHeight600;
    // Layouts of one store (Draft) send a page cut between two steps as the
    // bytes of a whole shorter page: no reading of the stream tells them
    // apart. inkview then reads the cut page as that whole page.
    bool bCutCanLookWhole = false;
};

// Pages of two bands or more (a last band of 40 lines at Draft, shorter than
// a Draft step), every line with dots of every ink the job prints.
std::vector<CancelJob> Jobs() {
    std::vector<CancelJob> jobs;
    struct Class {
        const char* pszResolution;
        int nWidth600, nHeight600;
    };
    constexpr Class kClasses[] = {{"Draft", 960, 2208}, {"Fast", 240, 2208}, {"Normal", 192, 1100},
                                  {"Fine", 96, 600},    {"Photo", 96, 600},  {"Highest", 96, 600}};
    for (const Class& c : kClasses) {
        for (const char* color : {"Color", "Mono"}) {
            jobs.push_back(
                {"",
                 {{"PaperType", "Legal"}, {"RResolution", c.pszResolution}, {"ColorOrMono", color}},
                 c.nWidth600,
                 c.nHeight600,
                 std::string(c.pszResolution) == "Draft"});
        }
    }
    // A Draft A4 page holds back its tail until the next page starts; an
    // envelope ends its pages with blocks of their own order.
    jobs.push_back(
        {"DraftHeldTail", {{"PaperType", "A4"}, {"RResolution", "Draft"}}, 480, 6779, true});
    jobs.push_back(
        {"EnvelopeNormal", {{"PaperType", "Env10"}, {"RResolution", "Normal"}}, 192, 1100});
    return jobs;
}

std::string JobName(const CancelJob& job) {
    if (job.pszName[0] != '\0') return job.pszName;
    return job.settings.at("RResolution") + job.settings.at("ColorOrMono");
}

void PrintTo(const CancelJob& job, std::ostream* os) {
    *os << JobName(job);
}

int ScaleOf(const Settings& settings) {
    const std::string& r = settings.at("RResolution");
    return r == "Draft" ? 4 : r == "Fast" ? 2 : 1;
}

// One page of colour all over, changing from pixel to pixel and from line
// to line, so that every line has dots of every ink the job prints (mono:
// greys) and every row record differs from its neighbours.
std::string PageBytes(int w, int h, int variant) {
    std::string page = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    page.reserve(page.size() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            page += static_cast<char>(60 + (x * 7 + y * 3 + variant * 11) % 140);
            page += static_cast<char>(60 + (x * 3 + y * 5) % 140);
            page += static_cast<char>(60 + (x * 5 + y * 7 + variant * 29) % 140);
        }
    }
    return page;
}

// A program started with its three standard streams on the given files.
// The child only calls what is safe after fork in a process of threads.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, const std::string& errPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* err = errPath.c_str();
    const pid_t pid = fork();
    if (pid == 0) {
        const int errFd = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(errFd, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Whether a thread of the program waits in ppoll: for its input when its
// output is a file (the thread that reads the pages, which is not the job's
// own when the job makes its pages side by side), for its printer when its
// input is (the job's thread; nothing else polls when the pages are a file).
bool WaitsInPoll(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        if (in >> number && number == SYS_ppoll) return true;
    }
    return false;
}

// Waits until the program waits in ppoll or has ended (then reaped into
// *status); false when neither happens within a minute.
bool WaitForPollOrExit(pid_t pid, int* status, bool* exited) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            *exited = true;
            return true;
        }
        if (WaitsInPoll(pid)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;  // the filter has ended: the rest is not wanted
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Reads from fd until `count` bytes are in *out (or the end); with a pace,
// kPacePiece bytes per kPaceInterval.
void ReadUpTo(int fd, std::size_t count, std::string* out, bool paced) {
    char buf[65536];
    while (out->size() < count) {
        const std::size_t want = std::min(count - out->size(), paced ? kPacePiece : sizeof buf);
        const ssize_t n = read(fd, buf, want);
        if (n <= 0) return;
        out->append(buf, static_cast<std::size_t>(n));
        if (paced) std::this_thread::sleep_for(kPaceInterval);
    }
}

std::string ReadIfThere(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CancelRun {
    std::string sStream;
    std::string sErr;
    int nStatus = 0;  // wait status
};

std::string PrinterName(Printer p) {
    switch (p) {
        case Printer::kFile:
            return "File";
        case Printer::kPacedPipe:
            return "PacedPipe";
        default:
            return "UnreadPipe";
    }
}

void PrintTo(Printer p, std::ostream* os) {
    *os << PrinterName(p);
}

class Cancel : public ::testing::TestWithParam<std::tuple<CancelJob, Printer>> {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // a filter that has ended takes no more pages
        const CancelJob& c = std::get<0>(GetParam());
        const std::string paper = c.settings.at("PaperType");
        m_job = std::make_unique<JobDir>(paper + ":cancel page\t" + std::to_string(c.nWidth600) +
                                         "\t" + std::to_string(c.nHeight600) + "\n");
        const int scale = ScaleOf(c.settings);
        const int w = c.nWidth600 / scale, h = c.nHeight600 / scale;
        m_sPages = PageBytes(w, h, 0) + PageBytes(w, h, 1);
        m_nHeader = PageBytes(w, h, 0).find("255\n") + 4;
        m_sPagesPath = (m_job->Dir() / "pages.ppm").string();
        test::WriteFile(m_sPagesPath, m_sPages);
        m_sRcPath = (m_job->Dir() / "rc").string();
        test::WriteFile(m_sRcPath, ResourceFileText(c.settings));

        const test::RunResult whole = m_job->Print(c.settings, m_sPagesPath);
        ASSERT_EQ(whole.nExitStatus, 0) << whole.sErr;
        m_ref = std::make_unique<CancelledJob>(whole.sOut);
        ASSERT_EQ(m_ref->Failure(), "");
        ASSERT_EQ(m_ref->Sheets(), 2u);
    }

    std::vector<std::string> Argv(bool bPagesAsFile) const {
        std::vector<std::string> argv = {InkfilterPath(), "-pi", m_job->PaperInfPath(), "-rc",
                                         m_sRcPath};
        if (bPagesAsFile) argv.push_back(m_sPagesPath);
        return argv;
    }

    // (a) Output to a file; the pages come through a pipe, and the signal
    // comes once the filter has taken `fed` bytes of them and waits for more.
    CancelRun CancelWritingToAFile(std::size_t fed, int index) {
        CancelRun run;
        const std::string outPath = m_job->Dir().File("out-" + std::to_string(index));
        const std::string errPath = m_job->Dir().File("err-" + std::to_string(index));
        int in[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = Spawn(Argv(false), in[0], out, errPath);
        close(in[0]);
        close(out);
        WriteAll(in[1], m_sPages.data(), fed);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {  // until the pipe is empty and the filter waits for more
            int left = 0;
            ioctl(in[1], FIONREAD, &left);
            if (left == 0 && WaitsInPoll(pid)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the filter never waited for input";
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        kill(pid, SIGTERM);
        // A signal between two sheets is ignored: the job then goes on.
        WriteAll(in[1], m_sPages.data() + fed, m_sPages.size() - fed);
        close(in[1]);
        waitpid(pid, &run.nStatus, 0);
        run.sStream = ReadIfThere(outPath);
        run.sErr = ReadIfThere(errPath);
        return run;
    }

    // (b) and (c) Output to a pipe; the signal comes once `taken` bytes have
    // been read from it, at a printer's pace, or with the pipe then left
    // unread until the filter waits for it.
    CancelRun CancelWritingToAPipe(std::size_t taken, bool paced, int index) {
        CancelRun run;
        const std::string errPath = m_job->Dir().File("err-" + std::to_string(index));
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        fcntl(out[0], F_SETPIPE_SZ, kPipeSize);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t pid = Spawn(Argv(true), in, out[1], errPath);
        close(in);
        close(out[1]);
        if (paced) {
            ReadUpTo(out[0], taken > kPacedBytes ? taken - kPacedBytes : 0, &run.sStream, false);
            ReadUpTo(out[0], taken, &run.sStream, true);
        } else {
            ReadUpTo(out[0], taken, &run.sStream, false);
        }
        int status = 0;
        bool exited = false;
        if (!paced) {
            EXPECT_TRUE(WaitForPollOrExit(pid, &status, &exited)) << "the filter hangs";
        }
        if (!exited) kill(pid, SIGTERM);
        ReadUpTo(out[0], SIZE_MAX, &run.sStream, false);
        close(out[0]);
        if (!exited) waitpid(pid, &status, 0);
        run.nStatus = status;
        run.sErr = ReadIfThere(errPath);
        return run;
    }

    // What the stream check said of each stream seen: many moments give the
    // same cut, which inkview need read only once.
    std::string CheckStream(const std::string& stream, const std::string& path) const {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto seen = m_checked.find(stream);
            if (seen != m_checked.end()) return seen->second;
        }
        const std::string result =
            m_ref->Check(stream, path, std::get<0>(GetParam()).bCutCanLookWhole);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_checked.emplace(stream, result);
        return result;
    }

    // Everything a cancelled job's run must be; the failures' text.
    // *pCut: the job was cut short (the stream is not the whole job's).
    std::string Check(const CancelRun& run, const std::string& streamPath, bool* pCut) const {
        *pCut = run.sStream != m_ref->Whole();
        if (!WIFEXITED(run.nStatus) || WEXITSTATUS(run.nStatus) != 0)
            return "the filter did not exit with status 0 (wait status " +
                   std::to_string(run.nStatus) + ")";
        // A whole job may also come from a signal after the last sheet's
        // form feed had gone: then the reset is the job's and nothing is said.
        if (!run.sErr.empty() && (*pCut || run.sErr != "INFO: The printer is ready to print.\n"))
            return "standard error: " + run.sErr;
        return CheckStream(run.sStream, streamPath);
    }

    std::unique_ptr<JobDir> m_job;
    std::string m_sPages;
    std::size_t m_nHeader = 0;
    std::string m_sPagesPath;
    std::string m_sRcPath;
    std::unique_ptr<CancelledJob> m_ref;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::string> m_checked;  // stream -> what was wrong
};

TEST_P(Cancel, EveryMomentLeavesWholeCommandsAndTheCancelledVerdict) {
    const Printer printer = std::get<1>(GetParam());
    // Moments spread over the job from the start of its first sheet (a
    // signal before it ends the filter by its default action): input bytes
    // taken for a file, stream bytes read for a pipe, the job preamble's
    // 3335 from the first sheet.
    const std::size_t first = printer == Printer::kFile ? m_nHeader : 3335;
    const std::size_t span =
        (printer == Printer::kFile ? m_sPages.size() : m_ref->Whole().size()) - first;
    std::vector<std::string> failures(kMoments);
    std::atomic<int> next{0};
    std::atomic<int> cuts{0};
    const auto worker = [&] {
        for (int i = next++; i < kMoments; i = next++) {
            const std::size_t moment = first + span * static_cast<std::size_t>(i) / kMoments;
            const CancelRun run =
                printer == Printer::kFile
                    ? CancelWritingToAFile(moment, i)
                    : CancelWritingToAPipe(moment, printer == Printer::kPacedPipe, i);
            bool cut = false;
            const std::string failure =
                Check(run, m_job->Dir().File("stream-" + std::to_string(i) + ".prn"), &cut);
            if (cut) ++cuts;
            if (!failure.empty())
                failures[static_cast<std::size_t>(i)] = "moment " + std::to_string(i) + " (" +
                                                        std::to_string(moment) +
                                                        " bytes): " + failure;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;
    // The moments lie inside the job: most of them cut it.
    EXPECT_GE(cuts, kMoments / 2);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, Cancel,
                         ::testing::Combine(::testing::ValuesIn(Jobs()),
                                            ::testing::Values(Printer::kFile, Printer::kPacedPipe,
                                                              Printer::kUnreadPipe)),
                         [](const ::testing::TestParamInfo<std::tuple<CancelJob, Printer>>& param) {
                             return JobName(std::get<0>(param.param)) +
                                    PrinterName(std::get<1>(param.param));
                         });

}  // namespace
}  // namespace qn::e2e
