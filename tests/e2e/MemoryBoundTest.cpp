// The memory of a long job whose pages come through a pipe, as from a
// spooler: the raster read ahead of the sheets and the output of the sheets
// made ahead of their turn each stay within their bound (INKFILTER_READ_AHEAD,
// INKFILTER_HELD_OUTPUT), the rest going to spill files in TMPDIR. A job with
// small bounds peaks at the memory of the same job with everything spilled
// plus the bounds, however many pages it has, while without a bound the same
// job holds far more; the stream is the same byte for byte in every case, and
// nothing is left in TMPDIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eJob.h"
#include "tests/support/RunProgram.h"

namespace qn::e2e {
namespace {

constexpr long kMiB = 1024;  // in KiB, as peak memory is given

class PipedJob {
  public:
    PipedJob(JobDir& job, const std::string& pages)
        : job_(job),
          name_(std::filesystem::path(pages).stem().string()),
          pages_(test::ReadFile(pages)),
          rc_((job.Dir() / "rc").string()) {
        test::WriteFile(rc_, ResourceFileText({{"PaperType", "A4"}, {"RResolution", "Normal"}}));
    }

    struct Run {
        int nExitStatus = -1;
        long nPeakKiB = 0;
        std::string sErr;
        std::string sStream;
    };

    // The job printed with its pages written into a named pipe that is the
    // filter's standard input, the bounds given in MiB.
    Run Print(int nReadAheadMiB, int nHeldOutputMiB) {
        const std::string fifo = (job_.Dir() / (name_ + "-" + std::to_string(++runs_))).string();
        if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Opened for reading and writing, the pipe never waits for the filter
        // to open it, and its end comes when the writer closes it.
        const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the pipe");
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < pages_.size()) {
                const ssize_t n = write(fd, pages_.data() + done, pages_.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            close(fd);
        });
        const std::filesystem::path tmp = job_.Dir() / (name_ + "-tmp-" + std::to_string(runs_));
        std::filesystem::create_directory(tmp);
        // Measured by runstat, so that the peak is the filter's own, not
        // that of the test it was forked from.
        const std::string out = (job_.Dir() / (name_ + ".prn")).string();
        const test::RunResult stat =
            test::RunProgram({QN_RUNSTAT, "-i", fifo, "-o", out, "--", InkfilterPath(), "-pi",
                              job_.PaperInfPath(), "-rc", rc_},
                             "",
                             {"INKFILTER_THREADS=3", "TMPDIR=" + tmp.string(),
                              "INKFILTER_READ_AHEAD=" + std::to_string(nReadAheadMiB),
                              "INKFILTER_HELD_OUTPUT=" + std::to_string(nHeldOutputMiB)});
        writer.join();
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "files left in TMPDIR";
        Run run;
        std::istringstream line(stat.sOut);
        double wall = 0;
        line >> wall >> run.nPeakKiB >> run.nExitStatus;
        run.sErr = stat.sErr;
        run.sStream = test::ReadFile(out);
        return run;
    }

  private:
    JobDir& job_;
    std::string name_;
    std::string pages_;
    std::string rc_;
    int runs_ = 0;
};

TEST(MemoryBound, ReadAheadAndHeldOutputStayWithinTheirBounds) {
#ifdef QN_SANITIZED
    GTEST_SKIP() << "a sanitizer's own memory hides the filter's";
#endif
    // Pages of 7.9 MB of raster each: a few of them ahead are more than the
    // bounds hold.
    JobDir job("A4:wide page\t1200\t2200\n");
    PipedJob longJob(job, job.MakePages("long", "A4", "Normal", {"--pages", "12"}));
    PipedJob shortJob(job, job.MakePages("short", "A4", "Normal", {"--pages", "4"}));

    const PipedJob::Run spilled = longJob.Print(0, 0);
    ASSERT_EQ(spilled.nExitStatus, 0) << spilled.sErr;
    const PipedJob::Run bounded = longJob.Print(2, 2);
    ASSERT_EQ(bounded.nExitStatus, 0) << bounded.sErr;
    EXPECT_TRUE(bounded.sStream == spilled.sStream) << "the bounds changed the stream";
    const PipedJob::Run unbounded = longJob.Print(4096, 4096);
    ASSERT_EQ(unbounded.nExitStatus, 0) << unbounded.sErr;
    EXPECT_TRUE(unbounded.sStream == spilled.sStream) << "the bounds changed the stream";
    const PipedJob::Run shorter = shortJob.Print(2, 2);
    ASSERT_EQ(shorter.nExitStatus, 0) << shorter.sErr;

    const std::string peaks = "peak KiB: all spilled " + std::to_string(spilled.nPeakKiB) +
                              ", bounds of 2 MiB " + std::to_string(bounded.nPeakKiB) +
                              ", no bound " + std::to_string(unbounded.nPeakKiB) +
                              ", 4 pages with bounds of 2 MiB " + std::to_string(shorter.nPeakKiB);
    // The job is one whose read-ahead and held output the bounds limit.
    EXPECT_GT(unbounded.nPeakKiB, bounded.nPeakKiB + 16 * kMiB) << peaks;
    // The two bounds, and room for the allocator's own rounding.
    EXPECT_LE(bounded.nPeakKiB, spilled.nPeakKiB + (2 + 2 + 6) * kMiB) << peaks;
    // Three times the pages, the same memory.
    EXPECT_LE(bounded.nPeakKiB, shorter.nPeakKiB + 6 * kMiB) << peaks;
    std::printf("%s\n", peaks.c_str());
}

// A bound that is no size is named in one warning, with its bytes that are
// no printable text shown as "?", and the default is used.
TEST(MemoryBound, ASizeThatIsNoneIsNamedInAWarning) {
    JobDir job("A4:small page\t480\t600\n");
    const std::string pages = job.MakePages("pages", "A4", "Fast", {"--pages", "2"});
    const Settings settings = {{"PaperType", "A4"}, {"RResolution", "Fast"}};
    const test::RunResult plain = job.Print(settings, pages);
    ASSERT_EQ(plain.nExitStatus, 0) << plain.sErr;
    struct Case {
        const char* pszVariable;
        const char* pszValue;
        const char* pszShown;
    };
    const Case cases[] = {
        {"INKFILTER_READ_AHEAD", "4097", "4097"}, {"INKFILTER_READ_AHEAD", "-1", "-1"},
        {"INKFILTER_READ_AHEAD", "12x", "12x"},   {"INKFILTER_READ_AHEAD", "", ""},
        {"INKFILTER_HELD_OUTPUT", "1e3", "1e3"},  {"INKFILTER_HELD_OUTPUT", "8\t", "8?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszVariable) + "=" + c.pszValue);
        const test::RunResult r =
            job.Print(settings, pages, {std::string(c.pszVariable) + "=" + c.pszValue});
        EXPECT_EQ(r.nExitStatus, 0);
        EXPECT_EQ(r.sErr, "WARNING: " + std::string(c.pszVariable) + "=\"" + c.pszShown +
                              "\" is not a size from 0 to 4096 MiB; the default is used.\n" +
                              plain.sErr);
        EXPECT_TRUE(r.sOut == plain.sOut) << "the stream changed";
    }
}

}  // namespace
}  // namespace qn::e2e
