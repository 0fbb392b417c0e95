// The runner with real children: a child's start, its end and a cancel
// raised by another thread, the relay of the engine's two outputs, and the
// engine itself cancelled while it prints a sheet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runner/CancelFlag.h"
#include "runner/ChildProcess.h"
#include "runner/EngineProcess.h"
#include "runner/OutputRelay.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/Files.h"

namespace qn::runner {
namespace {

using namespace std::chrono_literals;

std::string PaperInfo() {
    return std::string(QN_BINARY_DIR) + "/data/models/qx121/inf/qnqx121paperinf";
}

// A relay that keeps what it is handed.
struct Collected {
    std::string stream;
    std::vector<std::string> lines;
    std::atomic<int> ticks{0};
};

std::unique_ptr<OutputRelay> RelayInto(Collected* collected) {
    return std::make_unique<OutputRelay>(
        [collected](const std::uint8_t* p, std::size_t n) {
            collected->stream.append(reinterpret_cast<const char*>(p), n);
            return true;
        },
        [collected](std::string_view line) { collected->lines.emplace_back(line); },
        [collected] { ++collected->ticks; });
}

TEST(ChildProcess, AProgramThatCannotRunEndsWithStatus127AndSaysWhy) {
    test::TempDir dir;
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    Collected collected;
    auto relay = RelayInto(&collected);
    std::string reason;
    ASSERT_TRUE(relay->Start(&reason)) << reason;
    ChildLaunch launch;
    launch.aArgv = {dir.File("no-such-program")};
    launch.aEnvironment = EnvironmentWith("TMPDIR", dir.Path().string());
    launch.nStderr = relay->StatusFd();
    int error = 0;
    const pid_t pid = StartChild(launch, "Error: cannot start: ", &error);
    relay->ReleaseWriteEnds();
    ASSERT_GT(pid, 0);
    bool told = false;
    const int status = AwaitChild(pid, cancel, &told);
    relay->Finish();
    EXPECT_EQ(DescribeEnd(status), "status 127");
    ASSERT_EQ(collected.lines.size(), 1u);
    EXPECT_EQ(collected.lines[0], "Error: cannot start: No such file or directory.");
}

TEST(ChildProcess, ACancelFromAnotherThreadEndsTheWaitWithSigterm) {
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    ChildLaunch launch;
    launch.aArgv = {"/bin/sleep", "60"};
    launch.aEnvironment = EnvironmentWith("TMPDIR", "/tmp");
    int error = 0;
    const pid_t pid = StartChild(launch, "", &error);
    ASSERT_GT(pid, 0);
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(200ms);
        cancel.Raise();
    });
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    const int status = AwaitChild(pid, cancel, &told);
    canceller.join();
    EXPECT_TRUE(told);
    EXPECT_EQ(DescribeEnd(status), "signal 15 (Terminated)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(OutputRelay, HandsOnTheStreamWholeAndTheStatusLinesOneByOne) {
    Collected collected;
    auto relay = RelayInto(&collected);
    std::string reason;
    ASSERT_TRUE(relay->Start(&reason)) << reason;
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    ChildLaunch launch;
    // Much more stream than a pipe holds, and a last line without a line feed.
    launch.aArgv = {"/bin/sh", "-c",
                    "head -c 1000000 /dev/zero; printf 'INFO: one\\nERROR: two\\nlast' >&2"};
    launch.aEnvironment = EnvironmentWith("TMPDIR", "/tmp");
    launch.nStdout = relay->StreamFd();
    launch.nStderr = relay->StatusFd();
    int error = 0;
    const pid_t pid = StartChild(launch, "", &error);
    relay->ReleaseWriteEnds();
    ASSERT_GT(pid, 0);
    bool told = false;
    AwaitChild(pid, cancel, &told);
    relay->Finish();
    EXPECT_EQ(collected.stream, std::string(1000000, '\0'));
    EXPECT_EQ(relay->StreamBytes(), 1000000u);
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"INFO: one", "ERROR: two", "last"}));
    EXPECT_FALSE(relay->StreamFailed());
}

TEST(OutputRelay, APrinterThatTakesNothingMoreIsToldOnceAndTheRestIsDrained) {
    int calls = 0;
    OutputRelay relay([&calls](const std::uint8_t*, std::size_t) { return ++calls > 1; },
                      [](std::string_view) {});
    std::string reason;
    ASSERT_TRUE(relay.Start(&reason)) << reason;
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    ChildLaunch launch;
    launch.aArgv = {"/bin/sh", "-c", "head -c 500000 /dev/zero"};
    launch.aEnvironment = EnvironmentWith("TMPDIR", "/tmp");
    launch.nStdout = relay.StreamFd();
    int error = 0;
    const pid_t pid = StartChild(launch, "", &error);
    relay.ReleaseWriteEnds();
    bool told = false;
    const int status = AwaitChild(pid, cancel, &told);
    relay.Finish();
    EXPECT_EQ(DescribeEnd(status), "status 0") << "the writer was not left blocked";
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(relay.StreamFailed());
    EXPECT_EQ(relay.StreamBytes(), 500000u);
}

// The engine prints an A4 page at Normal; a cancel from another thread
// arrives while the page is half sent.
TEST(EngineProcess, ACancelFromAnotherThreadEndsTheSheetWithFormFeedAndReset) {
    test::TempDir dir;
    const std::string rc = dir.File(
        "qnqx121rc", e2e::ResourceFileText({{"PaperType", "A4"}, {"RResolution", "Normal"}}));
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    Collected collected;
    auto relay = RelayInto(&collected);
    std::string reason;
    ASSERT_TRUE(relay->Start(&reason)) << reason;
    EngineProcess engine(cancel);
    EngineLaunch launch{QN_INKFILTER,        PaperInfo(),       rc,
                        dir.Path().string(), relay->StreamFd(), relay->StatusFd()};
    ASSERT_TRUE(engine.Start(launch, &reason)) << reason;
    relay->ReleaseWriteEnds();
    const std::string header = "P6\n4760 6779\n255\n";
    ASSERT_TRUE(engine.Send(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
    std::vector<std::uint8_t> line(4760 * 3);
    for (std::size_t x = 0; x < line.size(); x += 3) line[x] = static_cast<std::uint8_t>(x);
    for (int y = 0; y < 3000; ++y) ASSERT_TRUE(engine.Send(line.data(), line.size()));
    ASSERT_TRUE(engine.Flush());
    std::thread canceller([&cancel] { cancel.Raise(); });
    canceller.join();
    // The page feed stops at once; the engine ends its sheet.
    engine.Send(line.data(), line.size());
    EXPECT_FALSE(engine.Flush());
    EXPECT_TRUE(engine.Finish(&reason)) << reason;
    relay->Finish();
    EXPECT_FALSE(engine.Running());
    ASSERT_GE(collected.stream.size(), 3u);
    EXPECT_EQ(collected.stream.substr(collected.stream.size() - 3), std::string("\x0c\x1b@"));
    EXPECT_EQ(dir.EntryCount(), 1u) << "the engine's spool files are gone";
}

TEST(EngineProcess, AnEngineThatFailsSaysItsStatus) {
    test::TempDir dir;
    CancelFlag cancel;
    ASSERT_TRUE(cancel.Open());
    EngineProcess engine(cancel);
    EngineLaunch launch{QN_INKFILTER,        PaperInfo(), dir.File("missing-rc"),
                        dir.Path().string(), -1,          -1};
    std::string reason;
    ASSERT_TRUE(engine.Start(launch, &reason)) << reason;
    EXPECT_FALSE(engine.Finish(&reason));
    EXPECT_EQ(reason, "The print engine failed with status 1.");
}

}  // namespace
}  // namespace qn::runner
