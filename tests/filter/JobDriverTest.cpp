// The job driver against a recording printer: call order, copies and their
// spool file, band split, and the ends of a job.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "filter/InputStream.h"
#include "filter/JobDriver.h"
#include "filter/PrinterFuncTable.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/filter/RecordingPrinter.h"

namespace qn {
namespace {

using test::Recorder;
using Events = std::vector<std::string>;

// Feeds small P6 pages to RunPrintJob with a recording printer installed, then compares the
// recorded calls, the standard error text and the exit status with what is expected. Most tests go
// through the fixture's Run, which writes the input file, sets TMPDIR and captures the messages;
// the others call the driver's functions directly. The recorder and TMPDIR outlive a single run,
// so SetUp resets the first and Run restores the second. Tests that run several cases call SetUp
// again before each one, and only then change the job or the recorder's failure settings.
constexpr int kWidth = 4;
constexpr int kLineBytes = kWidth * 3;

// Every raster byte has the same value, so the first and last byte of a band tell which page it
// came from and whether any of it was filled in white.
std::string Page(int value, int height) {
    return test::PpmPage(
        kWidth, height,
        std::string(static_cast<std::size_t>(kLineBytes * height), static_cast<char>(value)));
}

// The byte count follows from the line count: 512 lines of 12 bytes give n=6144. It fits uniform
// bands only; a partly white band has to be spelled out by the test.
std::string BandEvent(int index, int lines, int value) {
    return "Band " + std::to_string(index) + " n=" + std::to_string(lines * kLineBytes) +
           " first=" + std::to_string(value) + " last=" + std::to_string(value);
}

// One sheet of a one-band page.
Events Sheet(int value, int height) {
    // Holds for heights up to 512 lines only, since a taller page is split into more bands.
    return {"StartPage", BandEvent(0, height, value), "EndPage"};
}

Events Concat(std::initializer_list<Events> parts) {
    Events all;
    for (const Events& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class JobDriverTest : public ::testing::Test {
  protected:
    // May be called again within a test: create_directory accepts a directory that already exists,
    // and assigning a new recorder drops old events and failure settings. Copies and collation go
    // back to 1 and 0, so a test sets its own values afterwards.
    void SetUp() override {
        std::filesystem::create_directory(dir / "spool");
        Recorder() = test::RecordingPrinter{};
        Recorder().tmpDir = (dir / "spool").string();
        job.nImageWidth = kWidth;
        job.nImageHeight = 10;
        job.nLineBytes = kLineBytes;
        job.nCopies = 1;
        job.nCollate = 0;
    }
    // Runs the job on `input` with TMPDIR set to `tmpdir` (the test's spool
    // directory when empty); the exit status.
    int Run(const std::string& input, std::string tmpdir = "") {
        job.pInput = OpenInputStream(dir.File("input.ppm", input).c_str());
        if (tmpdir.empty()) tmpdir = Recorder().tmpDir;
        const char* old = std::getenv("TMPDIR");
        // Copied because the setenv below may invalidate the pointer that getenv returned.
        const std::string saved = old != nullptr ? old : "";
        test::StderrCapture capture;
        setenv("TMPDIR", tmpdir.c_str(), 1);
        const int status = RunPrintJob(&job, test::InstallRecordingPrinter);
        if (old != nullptr) {
            setenv("TMPDIR", saved.c_str(), 1);
        } else {
            // A variable that was not set is removed again rather than left empty, so the two
            // states stay distinct.
            unsetenv("TMPDIR");
        }
        err = capture.Finish();
        return status;
    }
    std::size_t SpoolEntries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "spool"))
            ++n;
        return n;
    }
    test::TempDir dir;
    JobInfo job{};
    std::string err;
};

// Closes the error text of the runs checked here that return 0, even those cut short by a printer
// or spool failure. Runs that find no page return 1 without it.
constexpr const char* kReady = "INFO: The printer is ready to print.\n";

TEST_F(JobDriverTest, EmptyInputIsNoPages) {
    EXPECT_EQ(Run(""), 1);
    EXPECT_EQ(err, "ERROR: No pages found!\n");
    EXPECT_TRUE(Recorder().events.empty());
    EXPECT_EQ(PrinterFunctions().pfnBand, nullptr);  // the table is cleared at the end
}

// The bad header is reported first; as no page came before it, the job also reports that there
// were no pages and returns 1, without calling StartJob.
TEST_F(JobDriverTest, MalformedHeaderBeforeAnyPage) {
    EXPECT_EQ(Run("P3\n4 10\n255\n"), 1);
    EXPECT_EQ(err, "Error: error occurred at print phase !!\nERROR: No pages found!\n");
    EXPECT_TRUE(Recorder().events.empty());
}

TEST_F(JobDriverTest, OnePageOneSheet) {
    EXPECT_EQ(Run(Page(7, 10)), 0);
    EXPECT_EQ(Recorder().events, Concat({{"StartJob"}, Sheet(7, 10), {"EndJob"}}));
    EXPECT_EQ(err, kReady);
}

// Copies are grouped by page, 1 1 1 2 2 2, and StartJob comes once for all six sheets.
TEST_F(JobDriverTest, UncollatedCopiesPrintEachPageInTurnFromOneSpoolFile) {
    job.nCopies = 3;
    EXPECT_EQ(Run(Page(1, 10) + Page(2, 10)), 0);
    EXPECT_EQ(Recorder().events, Concat({{"StartJob"},
                                         Sheet(1, 10),
                                         Sheet(1, 10),
                                         Sheet(1, 10),
                                         Sheet(2, 10),
                                         Sheet(2, 10),
                                         Sheet(2, 10),
                                         {"EndJob"}}));
    // One spool file during every sheet, removed after each page's last copy.
    EXPECT_EQ(Recorder().spoolFiles, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(SpoolEntries(), 0u);
    EXPECT_EQ(err, kReady);
}

// The driver repeats pages only for uncollated counts above one: three collated copies still give
// one sheet per page, and counts of 0 and -2 act as 1.
TEST_F(JobDriverTest, CollatedOrSingleCopiesNeedNoSpoolFile) {
    const struct { int copies, collate; } cases[] = {{3, 1}, {1, 0}, {0, 0}, {-2, 0}};
    for (const auto& c : cases) {
        SetUp();
        job.nCopies = static_cast<std::int16_t>(c.copies);
        job.nCollate = static_cast<std::int16_t>(c.collate);
        EXPECT_EQ(Run(Page(1, 10) + Page(2, 10)), 0);
        EXPECT_EQ(Recorder().events, Concat({{"StartJob"}, Sheet(1, 10), Sheet(2, 10), {"EndJob"}}))
            << c.copies << " " << c.collate;
        EXPECT_EQ(Recorder().spoolFiles, (std::vector<int>{0, 0}));
    }
}

// The name CreateTempFile made in `dir` (checked to be 13 hex digits there).
void ExpectTimeStampName(const std::string& name, const std::string& dirName) {
    // Stops here on a wrong prefix, because the substr below would throw if the name were shorter
    // than the directory and its slash.
    ASSERT_EQ(name.substr(0, dirName.size() + 1), dirName + "/");
    const std::string stamp = name.substr(dirName.size() + 1);
    EXPECT_EQ(stamp.size(), 13u) << name;
    EXPECT_EQ(stamp.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
}

TEST_F(JobDriverTest, SpoolFileNameFromTheTimeOfDay) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    char path[kSpoolPathSize];
    // An unset and an empty TMPDIR must both lead to /tmp. The cast gives the null pointer the
    // same type as the other elements, without which the braced list has no common type.
    for (const char* tmpdir : {Recorder().tmpDir.c_str(), static_cast<const char*>(nullptr), ""}) {
        if (tmpdir != nullptr) {
            setenv("TMPDIR", tmpdir, 1);
        } else {
            unsetenv("TMPDIR");
        }
        const int fd = CreateTempFile(path, kSpoolPathSize);
        ASSERT_GE(fd, 0);
        close(fd);
        // Removed before the name is checked, as two of the three cases create their file in /tmp
        // itself, outside the test's directory.
        std::remove(path);
        ExpectTimeStampName(path, tmpdir != nullptr && *tmpdir ? tmpdir : "/tmp");
    }
    if (old != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // Even "/tmp/" with 13 digits needs 18 characters and a terminator, so eight bytes cannot hold
    // the name.
    char tiny[8];
    EXPECT_EQ(CreateTempFile(tiny, sizeof tiny), -1);  // a cut name is not used
}

// Covers a directory that does not exist and a path that is a plain file. Each page tries its own
// spool file, hence two messages for two pages; each is then printed once instead of twice, and
// the job still returns 0.
TEST_F(JobDriverTest, UnusableSpoolDirectoryPrintsEveryPageOnce) {
    job.nCopies = 2;
    const std::string notADirectory = dir.File("plainfile", "x");
    for (const std::string& tmpdir : {(dir / "missing").string(), notADirectory}) {
        SetUp();
        job.nCopies = 2;
        Recorder().tmpDir.clear();
        EXPECT_EQ(Run(Page(1, 10) + Page(2, 10), tmpdir), 0) << tmpdir;
        EXPECT_EQ(Recorder().events, Concat({{"StartJob"}, Sheet(1, 10), Sheet(2, 10), {"EndJob"}}))
            << tmpdir;
        EXPECT_EQ(err, std::string("ERROR: Unable to create a temporay file\n") +
                           "ERROR: Unable to create a temporay file\n" + kReady);
    }
}

TEST_F(JobDriverTest, ShortSpoolWritePrintsThatCopyOnly) {
    job.nCopies = 2;
    job.nImageHeight = 600;  // two bands: the second passes the file limit below
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 6500;  // band 0 (6144 bytes) fits, band 1 (1056 more) does not
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, the write fails
    // with an error the driver can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const std::string input = Page(1, 600) + Page(2, 600);
    job.pInput = nullptr;
    // Written before the limit is lowered, since two pages of 7200 raster bytes exceed 6500. Run
    // cannot serve here because it would write the input under the limit.
    dir.File("input.ppm", input);
    // Only the soft limit was changed, so the old value can be set again afterwards without
    // privileges.
    setrlimit(RLIMIT_FSIZE, &small);
    job.pInput = OpenInputStream((dir / "input.ppm").c_str());
    test::StderrCapture capture;
    setenv("TMPDIR", Recorder().tmpDir.c_str(), 1);
    const int status = RunPrintJob(&job, test::InstallRecordingPrinter);
    unsetenv("TMPDIR");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    err = capture.Finish();
    EXPECT_EQ(status, 0);
    // Each page's first copy completes; its second is skipped.
    EXPECT_EQ(
        Recorder().events,
        (Events{"StartJob", "StartPage", BandEvent(0, 512, 1), BandEvent(1, 88, 1), "EndPage",
                "StartPage", BandEvent(0, 512, 2), BandEvent(1, 88, 2), "EndPage", "EndJob"}));
    const std::string shortWrite =
        "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n";
    EXPECT_EQ(err, shortWrite + shortWrite + kReady);
    EXPECT_EQ(SpoolEntries(), 0u);
}

// The first copy does not depend on the spool file and completes. The second opens its sheet,
// fails to read, and still gets EndPage before EndJob; page 2 is not printed, yet the status stays
// 0.
TEST_F(JobDriverTest, FailedSpoolReadEndsTheJob) {
    job.nCopies = 2;
    Recorder().bTruncateSpoolAtBand = true;
    EXPECT_EQ(Run(Page(1, 10) + Page(2, 10)), 0);
    EXPECT_EQ(Recorder().events,
              Concat({{"StartJob"}, Sheet(1, 10), {"StartPage", "EndPage", "EndJob"}}));
    EXPECT_EQ(err,
              std::string("ERROR: Reading raster data from temporary file failed!\n") + kReady);
    EXPECT_EQ(SpoolEntries(), 0u);
}

TEST_F(JobDriverTest, BandsOf512LinesAndTheRest) {
    // 1300 lines split into 512 + 512 + 276, while 1024 gives exactly two bands with no empty
    // third.
    const struct {
        int height;
        std::vector<int> lines;
    } cases[] = {{1300, {512, 512, 276}}, {1024, {512, 512}}, {512, {512}}, {1, {1}}};
    for (const auto& c : cases) {
        SetUp();
        job.nImageHeight = static_cast<std::int16_t>(c.height);
        EXPECT_EQ(Run(Page(5, c.height)), 0);
        Events expected = {"StartJob", "StartPage"};
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            expected.push_back(BandEvent(static_cast<int>(i), c.lines[i], 5));
        expected.insert(expected.end(), {"EndPage", "EndJob"});
        EXPECT_EQ(Recorder().events, expected) << c.height;
    }
}

// Unlike a bad header at the start, this one returns 0 because a page has already been printed;
// the pages behind it are lost.
TEST_F(JobDriverTest, MalformedHeaderAfterPagesEndsTheJobNormally) {
    // A newline after the raster makes the next header malformed.
    EXPECT_EQ(Run(Page(1, 10) + "\n" + Page(2, 10)), 0);
    EXPECT_EQ(Recorder().events, Concat({{"StartJob"}, Sheet(1, 10), {"EndJob"}}));
    EXPECT_EQ(err, std::string("Error: error occurred at print phase !!\n") + kReady);
}

TEST_F(JobDriverTest, InputEndingInsideThePage) {
    job.nImageHeight = 1300;
    // 600 of the page's 1300 lines arrive: band 0 whole, band 1 partly (its
    // rest white), band 2 all white; the sheet is still whole, and one line
    // says how much came.
    const std::string page =
        Page(3, 1300).substr(0, test::PpmPage(kWidth, 1300, "").size() + 600 * kLineBytes + 5);
    // The input holds 600 * 12 + 5 = 7205 raster bytes. Band 0 takes 6144, leaving 1061 for band
    // 1: 88 whole lines and 5 bytes of the next. That broken line is not counted, so the message
    // says 600.
    EXPECT_EQ(Run(page), 0);
    EXPECT_EQ(Recorder().events,
              (Events{"StartJob", "StartPage", BandEvent(0, 512, 3),
                      "Band 1 n=" + std::to_string(512 * kLineBytes) + " first=3 last=255",
                      "Band 2 n=" + std::to_string(276 * kLineBytes) + " first=255 last=255",
                      "EndPage", "EndJob"}));
    EXPECT_EQ(err, std::string("ERROR:   Reading pixels failed: the input ended after 600 of the "
                               "page's 1300 lines; the rest is printed white.\n") +
                       kReady);
}

// Of the page's three bands only band 0 reaches the printer. The open sheet is still ended, page 2
// is dropped, and the driver adds no message of its own.
TEST_F(JobDriverTest, FailingBandReadsOneMoreBandThenEndsTheJob) {
    job.nImageHeight = 1300;
    Recorder().nFailBand = 0;
    EXPECT_EQ(Run(Page(4, 1300) + Page(5, 1300)), 0);
    EXPECT_EQ(Recorder().events,
              (Events{"StartJob", "StartPage", BandEvent(0, 512, 4), "EndPage", "EndJob"}));
    EXPECT_EQ(err, kReady);
}

// EndJob follows even a failed StartJob, but EndPage is not called for a sheet whose StartPage
// failed.
TEST_F(JobDriverTest, StartJobOrStartPageFailureEndsTheJob) {
    Recorder().nFailStartJob = 1;
    EXPECT_EQ(Run(Page(1, 10) + Page(2, 10)), 0);
    EXPECT_EQ(Recorder().events, (Events{"StartJob", "EndJob"}));
    EXPECT_EQ(err, std::string("ERROR: Initializing printer for new job failed.\n") + kReady);

    SetUp();
    Recorder().nFailStartPageAt = 2;
    EXPECT_EQ(Run(Page(1, 10) + Page(2, 10)), 0);
    EXPECT_EQ(Recorder().events, Concat({{"StartJob"}, Sheet(1, 10), {"StartPage", "EndJob"}}));
    EXPECT_EQ(err, std::string("ERROR: Initializing the printer for new page failed.\n") + kReady);
}

// Calls StartPage directly as sheet 2, so the test installs the function table itself, which
// RunPrintJob otherwise does, and clears it at the end.
TEST_F(JobDriverTest, OnlyTheFirstSheetStartsTheJob) {
    PrinterFunctions() = PrinterFuncTable{};
    test::InstallRecordingPrinter();
    Recorder().events.clear();
    PageState ps{};
    ps.pSettings = nullptr;
    EXPECT_EQ(StartPage(&job, 2, &ps), 0);
    EXPECT_EQ(Recorder().events, (Events{"StartPage"}));
    EndPage(&ps);
    ClearPrinterFunctions();
}

}  // namespace
}  // namespace qn
