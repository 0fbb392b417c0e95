// SIGTERM sent to a running inkfilter that waits for more of its page stream
// on a pipe, as the spooler does when a job is cancelled.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/filter/FilterTestSupport.h"
#include "tests/support/CommandStream.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPreambleBytes = 3328 + 7;
constexpr std::size_t kPageSetupBytes = 43;

class TerminationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pi = dir.File("paperinf", "A4:A4\t4760\t6779\nLetter:small\t64\t40\n");
        errPath = (dir / "stderr").string();
    }
    std::vector<std::string> Args(const std::string& settings) {
        return {QN_INKFILTER, "-pi", pi, "-rc", dir.File("rc", "[QX121]\n" + settings)};
    }
    test::TempDir dir;
    std::string pi;
    std::string errPath;
};

TEST_F(TerminationTest, DuringASheetEndsWithFormFeedAndReset) {
    test::RunningProgram filter(Args("PaperType=A4\nRResolution=Normal\n"), errPath);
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
    EXPECT_EQ(test::ReadFile(errPath), "");
}

TEST_F(TerminationTest, DuringADraftSheetDropsTheHeldTail) {
    test::RunningProgram filter(Args("PaperType=A4\nRResolution=Draft\n"), errPath);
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
    // The abort's form feed and ESC @ follow a block sent before the hold
    // began (what the printer had not begun to take is dropped); nothing of
    // the held tail, and no held form feed.
    const std::uint32_t tailStart = 160 * (6892 / 4) - 45120;
    const std::uint32_t step = 94 * 160;
    EXPECT_LE(s.sheets[0].nFeed, tailStart + step);
    EXPECT_FALSE(s.sheets[0].bHeldFormFeed);
    EXPECT_FALSE(s.sheets[0].bMarker);
    EXPECT_EQ(test::ReadFile(errPath), "");
}

// A printer that stopped taking data: the filter waits for it with SIGTERM let
// in, so a cancel ends the job at once. The abort's form feed and reset still
// reach a printer that takes data again; one that never does, holds the
// filter only for a bounded wait.
TEST_F(TerminationTest, WhileThePrinterStallsEndsTheJobPromptly) {
    for (const bool drained : {true, false}) {
        SCOPED_TRACE(drained ? "the printer takes data again" : "the printer never takes data");
        test::RunningProgram filter(Args("PaperType=A4\nRResolution=Normal\n"), errPath);
        std::thread writer(
            [&] { filter.Send("P6\n4760 6779\n255\n" + std::string(4760 * 3 * 1536, '\x20')); });
        const bool stalled = filter.WaitForStalledOutput();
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
        EXPECT_EQ(test::ReadFile(errPath), "");
    }
}

TEST_F(TerminationTest, BetweenSheetsIsIgnored) {
    test::RunningProgram filter(Args("PaperType=Letter\nRResolution=Normal\n"), errPath);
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
    EXPECT_EQ(test::ReadFile(errPath), "INFO: The printer is ready to print.\n");
}

TEST_F(TerminationTest, BeforeTheFirstSheetTakesTheDefaultAction) {
    test::RunningProgram filter(Args("PaperType=Letter\nRResolution=Normal\n"), errPath);
    std::this_thread::sleep_for(100ms);
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(filter.Output(), "");
}

}  // namespace
}  // namespace qn
