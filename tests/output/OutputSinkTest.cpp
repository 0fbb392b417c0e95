// The printer's sink: the lengths of the printer's commands (a block and a
// step counted whole); bytes reach the
// descriptor in order, only as whole commands, when the buffer fills or is
// flushed; a failed write stops all writing; waits for a stalled printer
// let a signal in; and a cut completes the command the printer has begun
// and drops the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/CommandFraming.h"
#include "engine/output/OutputSink.h"

namespace qn {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kFeed = {0x46, 0x40, 0x1F};
const Bytes kStopAndReset = {0x0C, 0x1B, 0x40};

// A raster block of `body` bytes: block start, right skip, "L", blank rows.
Bytes Block(std::uint32_t body) {
    Bytes b = {0x69,
               0xE1,
               0x72,
               0x00,
               0x00,
               0x4C,
               static_cast<std::uint8_t>(body),
               static_cast<std::uint8_t>(body >> 8),
               static_cast<std::uint8_t>(body >> 16),
               static_cast<std::uint8_t>(body >> 24)};
    b.insert(b.end(), body, 0x5A);
    return b;
}

TEST(CommandLength, CountsEveryCommandAndABlockWhole) {
    struct Case {
        const char* pszName;
        Bytes bytes;
        std::size_t nLength;  // 0: too few bytes to tell
    };
    const Case cases[] = {
        {"preamble zero", {0x00, 0x00}, 1},
        {"reset", {0x1B, 0x40, 0x00}, 2},
        {"enter sequence", {0x1B, 0x7C, 0x01, 0x00, 0x09}, 5},
        {"escape alone", {0x1B}, 0},
        {"resolution", {0x52, 0x02, 0x02}, 3},
        {"bit depth", {0x49, 0x31}, 2},
        {"compression", {0x4D, 0x06}, 2},
        {"direction", {0x44, 0x00}, 2},
        {"media", {0x4E, 0x05, 0x00}, 3},
        {"pass layout", {0x50, 0x80, 0x01, 0x5D}, 4},
        {"paper source", {0x54, 0x01}, 2},
        {"paper size", {0x73, 0x01}, 2},
        {"user paper size", {0x73, 0xFF, 0xE8, 0x02}, 4},
        {"paper size alone", {0x73}, 0},
        {"margins", {0x53, 0x47, 0x00, 0x8E, 0x00, 0x47, 0x00, 0x47, 0x00}, 9},
        {"closing Y", {0x59, 0x00, 0x00}, 3},
        {"closing X", {0x58, 0x00, 0x00}, 3},
        {"row bytes", {0x77, 0x08, 0x00}, 3},
        // A step: its feed and the block after it, if any.
        {"feed of a step without a block", {0x46, 0x40, 0x1F, 0x46}, 3},
        {"feed before a form feed", {0x46, 0x40, 0x1F, 0x0C}, 3},
        {"feed alone", {0x46, 0x40, 0x1F}, 0},
        {"continued feed", {0x46, 0xFF, 0x7F, 0x46, 0x41, 0x1C, 0x49, 0x10}, 6},
        {"continued feed cut", {0x46, 0xFF, 0x7F, 0x46}, 0},
        {"feed and its block",
         {0x46, 0x40, 0x1F, 0x69, 0xE1, 0x72, 0x00, 0x00, 0x4C, 0x02, 0x00, 0x00, 0x00},
         3 + 10 + 2},
        {"feed and a block header cut", {0x46, 0x40, 0x1F, 0x69, 0xE1, 0x72}, 0},
        {"tail marker", {0x74, 0x1B}, 1},
        {"form feed", {0x0C, 0x1B, 0x40}, 1},
        {"form feed at the end", {0x0C}, 1},
        {"held form feed", {0x0C, 0x00, 0x1B}, 2},
        {"blank row", {0x5A}, 1},
        {"row record", {0x47, 0x04, 0x00, 0x00, 0x80, 0x98, 0x00}, 7},
        {"row record header cut", {0x47, 0x04}, 0},
        // The whole block: 10 header bytes and the 0x17E bytes "L" counts.
        {"block", {0x69, 0xE1, 0x72, 0x00, 0x00, 0x4C, 0x7E, 0x01, 0x00, 0x00}, 10 + 0x17E},
        {"block header cut", {0x69, 0xE1, 0x72, 0x00, 0x00, 0x4C, 0x7E}, 0},
        {"block start alone", {0x69, 0xE1}, 0},
        {"block start without r", {0x69, 0xE1, 0x46}, 2},
        {"byte of no command", {0x99, 0x00}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLength(c.bytes), c.nLength) << c.pszName;
    }
    EXPECT_EQ(CommandLength({}), 0u);
}

// What was written to the descriptor of a temporary file so far.
Bytes Contents(int fd) {
    Bytes bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
    if (!bytes.empty()) {
        EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    return bytes;
}

TEST(OutputSink, OnlyWholeCommandsReachTheDescriptorWhenTheBufferFillsOrIsFlushed) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    Bytes sent;
    {
        OutputSink sink(fd);
        const auto send = [&](const Bytes& piece) {
            EXPECT_TRUE(sink.Write(piece.data(), piece.size()));
            sent.insert(sent.end(), piece.begin(), piece.end());
        };
        send({0x77, 0x08});  // the first two bytes of "w"
        send({});
        EXPECT_TRUE(sink.Flush());
        EXPECT_TRUE(Contents(fd).empty()) << "a command without its last byte waits";
        send({0x00});
        EXPECT_TRUE(Contents(fd).empty()) << "nothing before the buffer is full";
        EXPECT_TRUE(sink.Flush());
        EXPECT_EQ(Contents(fd), sent);
        EXPECT_EQ(sink.LastCommandSent(), 0x77);
        // A feed goes with the block after it: until that has come, it waits.
        send(kFeed);
        EXPECT_TRUE(sink.Flush());
        EXPECT_EQ(Contents(fd).size(), 3u);

        // A block larger than the buffer, in the pieces the raster output
        // writes it in: nothing of it goes before its last byte has come,
        // then all of it at once.
        const Bytes block = Block(3 * OutputSink::kBufferSize);
        const std::size_t pieces[] = {2, 3, 5, OutputSink::kBufferSize,
                                      2 * OutputSink::kBufferSize - 100};
        std::size_t at = 0;
        for (const std::size_t n : pieces) {
            send(Bytes(block.begin() + static_cast<std::ptrdiff_t>(at),
                       block.begin() + static_cast<std::ptrdiff_t>(at + n)));
            at += n;
            EXPECT_TRUE(sink.Flush());
            EXPECT_EQ(Contents(fd).size(), 3u) << "after " << at << " bytes of the block";
        }
        send(Bytes(block.begin() + static_cast<std::ptrdiff_t>(at), block.end()));
        EXPECT_EQ(Contents(fd), sent) << "a buffer's worth of whole commands goes unasked";

        // Commands up to the buffer's size go when it is full.
        const Bytes rowBytes = {0x77, 0x08, 0x00};
        const std::size_t before = sent.size();
        while (sent.size() - before + rowBytes.size() <= OutputSink::kBufferSize) send(rowBytes);
        EXPECT_EQ(Contents(fd).size(), before);
        send(rowBytes);
        EXPECT_EQ(Contents(fd), sent);
        send({0x46, 0x40});  // a command cut short: handed on as it is when the sink goes
    }                        // the sink hands on the rest when it goes
    EXPECT_EQ(Contents(fd), sent);
    EXPECT_FALSE(OutputSink(fd).Failed());
    std::fclose(file);
}

// How many write calls reach the descriptor is counted on the real filter
// (PrinterGoneTest): a process of tests makes writes of its own.
TEST(OutputSink, AFailedWriteStopsAllWriting) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    OutputSink sink(fd);
    const Bytes feeds = Cat({kFeed, kFeed, kFeed});
    EXPECT_TRUE(sink.Write(feeds.data(), feeds.size()));  // buffered: not tried yet
    EXPECT_FALSE(sink.Failed());
    EXPECT_FALSE(sink.Flush());
    EXPECT_TRUE(sink.Failed());
    // The rest of the sheet, its form feed and the reset: refused at once.
    const Bytes block = Block(2 * OutputSink::kBufferSize);
    EXPECT_FALSE(sink.Write(block.data(), block.size()));
    EXPECT_FALSE(sink.Write(kStopAndReset.data(), kStopAndReset.size()));
    EXPECT_FALSE(sink.Flush());
    EXPECT_EQ(sink.LastCommandSent(), -1);
    close(fd);
}

TEST(OutputSink, APrinterSinkPutInPlaceTakesTheBytesUntilReplaced) {
    OutputSink& standard = PrinterOutput();
    Bytes memory;
    OutputSink capture(&memory);
    EXPECT_EQ(ReplacePrinterOutput(&capture), nullptr);
    const std::uint8_t bytes[] = {0x1B, 0x40};
    EXPECT_TRUE(PrinterOutput().Write(bytes, sizeof bytes));
    EXPECT_TRUE(PrinterOutput().Flush());
    EXPECT_EQ(memory, (Bytes{0x1B, 0x40}));
    EXPECT_EQ(ReplacePrinterOutput(nullptr), &capture);
    EXPECT_EQ(&PrinterOutput(), &standard);
}

// A pipe nobody reads, filled to the brim: a printer that takes no data.
struct StalledPipe {
    int fds[2] = {-1, -1};
    std::size_t nFill = 0;
    StalledPipe() {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::uint8_t block[4096] = {};
        ssize_t n = 0;
        while ((n = write(fds[1], block, sizeof block)) > 0) nFill += static_cast<std::size_t>(n);
        fcntl(fds[1], F_SETFL, 0);
    }
    ~StalledPipe() {
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    // Reads what the pipe holds now.
    Bytes Drain() {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        Bytes all;
        std::uint8_t buf[65536];
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
        fcntl(fds[0], F_SETFL, 0);
        return all;
    }
    // Reads exactly n bytes, waiting for them.
    Bytes Read(std::size_t n) {
        Bytes got(n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = read(fds[0], got.data() + done, n - done);
            if (r <= 0) break;
            done += static_cast<std::size_t>(r);
        }
        got.resize(done);
        return got;
    }
};

OutputWait WaitFor(int sig, void (*pfnInterrupted)(), int nLimitMs) {
    OutputWait wait;
    sigemptyset(&wait.deliverable);
    if (sig != 0) sigaddset(&wait.deliverable, sig);
    wait.pfnInterrupted = pfnInterrupted;
    wait.nLimitMs = nLimitMs;
    return wait;
}

TEST(OutputSink, AWaitWithALimitGivesUpOnAPrinterThatTakesNothing) {
    StalledPipe printer;
    SetOutputWait(WaitFor(0, nullptr, 100));
    OutputSink sink(printer.fds[1]);
    EXPECT_TRUE(sink.Write(kStopAndReset.data(), kStopAndReset.size()));
    EXPECT_FALSE(sink.Flush());
    EXPECT_TRUE(sink.Failed());
    SetOutputWait(WaitFor(0, nullptr, -1));
}

// The limit is on a printer that takes nothing, not on a slow one: a
// delivery that takes five times the limit goes whole while the printer
// keeps taking bytes.
TEST(OutputSink, ASlowPrinterThatKeepsTakingBytesIsNotGivenUp) {
    StalledPipe printer;
    SetOutputWait(WaitFor(0, nullptr, 100));
    const Bytes block = Block(OutputSink::kBufferSize);
    Bytes got;
    std::thread reader([&] {
        while (got.size() < printer.nFill + block.size()) {
            std::this_thread::sleep_for(60ms);
            const Bytes piece = printer.Read(
                std::min<std::size_t>(16384, printer.nFill + block.size() - got.size()));
            got.insert(got.end(), piece.begin(), piece.end());
        }
    });
    {
        OutputSink sink(printer.fds[1]);
        EXPECT_TRUE(sink.Write(block.data(), block.size()));
        EXPECT_TRUE(sink.Flush());
        EXPECT_FALSE(sink.Failed());
    }
    reader.join();
    EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(printer.nFill), got.end()), block);
    SetOutputWait(WaitFor(0, nullptr, -1));
}

// Signals that reach the sink only in its waits, as SIGTERM reaches the
// filter's, for the tests below.
class SignalDuringWait : public ::testing::Test {
  protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &m_old);
        sigemptyset(&m_block);
        sigaddset(&m_block, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &m_block, nullptr);
        m_waiter = pthread_self();
    }
    void TearDown() override {
        SetOutputWait(WaitFor(0, nullptr, -1));
        pthread_sigmask(SIG_UNBLOCK, &m_block, nullptr);
        sigaction(SIGUSR1, &m_old, nullptr);
    }
    // SIGUSR1 for the test's thread, once `after` has passed.
    std::thread SignalAfter(std::chrono::milliseconds after) {
        const pthread_t waiter = m_waiter;
        return std::thread([waiter, after] {
            std::this_thread::sleep_for(after);
            pthread_kill(waiter, SIGUSR1);
        });
    }

  private:
    struct sigaction m_old {};
    sigset_t m_block;
    pthread_t m_waiter;
};

// The handler may write to the sink and flush it (as the termination
// does): its bytes go at once, and no byte of the interrupted delivery goes
// twice.
OutputSink* g_sink = nullptr;
StalledPipe* g_printer = nullptr;
Bytes g_drained;

TEST_F(SignalDuringWait, TheHandlerRunsAndNoByteGoesTwice) {
    StalledPipe printer;
    g_printer = &printer;
    SetOutputWait(WaitFor(
        SIGUSR1,
        [] {
            g_drained = g_printer->Drain();  // the printer takes data again
            const std::uint8_t formFeed[] = {0x0C};
            g_sink->Write(formFeed, 1);
            g_sink->Flush();
        },
        -1));
    {
        OutputSink sink(printer.fds[1]);
        g_sink = &sink;
        const Bytes sent = Cat({kFeed, Block(5000)});
        EXPECT_TRUE(sink.Write(sent.data(), sent.size()));
        std::thread signaller = SignalAfter(50ms);
        EXPECT_TRUE(sink.Flush());
        signaller.join();
        EXPECT_EQ(g_drained.size(), printer.nFill);
        EXPECT_EQ(printer.Drain(), Cat({{0x0C}, sent}));
        g_sink = nullptr;
    }
    g_printer = nullptr;
}

// A job cut short while the printer has part of a block: the rest of that
// block goes, then the abort's form feed and reset. The commands after the
// block in the same delivery, and the beginning of a command in the buffer,
// never do.
std::atomic<bool> g_drain{false};
int g_nLastAtCut = -1;

TEST_F(SignalDuringWait, ACutCompletesTheCommandInFlightAndDropsTheRest) {
    StalledPipe printer;
    g_drain = false;
    const Bytes begun = Cat({kFeed, Block(4 * OutputSink::kBufferSize)});
    const Bytes dropped = Cat({kFeed, Block(100)});
    const Bytes header = {0x69, 0xE1, 0x72};  // a block whose other bytes have not come
    Bytes got;
    const pthread_t waiter = pthread_self();
    std::thread printerThread([&] {
        // The old contents and a part of the block, then nothing until the
        // job is being cut; then everything.
        got = printer.Read(printer.nFill + kFeed.size() + 1000);
        pthread_kill(waiter, SIGUSR1);
        while (!g_drain) std::this_thread::sleep_for(1ms);
        std::uint8_t buf[65536];
        ssize_t n = 0;
        while ((n = read(printer.fds[0], buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    });
    SetOutputWait(WaitFor(
        SIGUSR1,
        [] {
            g_drain = true;
            g_sink->EndAtCommandBoundary();
            g_nLastAtCut = g_sink->LastCommandSent();
            g_sink->Write(kStopAndReset.data(), kStopAndReset.size());
            g_sink->Flush();
        },
        -1));
    {
        OutputSink sink(printer.fds[1]);
        g_sink = &sink;
        const Bytes all = Cat({begun, dropped, header});
        EXPECT_TRUE(sink.Write(all.data(), all.size()));
        EXPECT_TRUE(sink.Flush());
        EXPECT_EQ(sink.LastCommandSent(), 0x1B);
        g_sink = nullptr;
    }
    close(printer.fds[1]);
    printer.fds[1] = -1;
    printerThread.join();
    EXPECT_EQ(g_nLastAtCut, 0x46);  // the step: its feed and its block
    EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(printer.nFill), got.end()),
              Cat({begun, kStopAndReset}));
}

// A printer that stops taking data while the job is cut: after the limit
// nothing more is written, so no form feed can land inside the block.
TEST_F(SignalDuringWait, ACutThePrinterDoesNotTakeWritesNothingMore) {
    StalledPipe printer;
    const Bytes begun = Cat({kFeed, Block(4 * OutputSink::kBufferSize)});
    Bytes got;
    const pthread_t waiter = pthread_self();
    std::thread printerThread([&] {
        got = printer.Read(printer.nFill + kFeed.size() + 1000);
        pthread_kill(waiter, SIGUSR1);
    });
    SetOutputWait(WaitFor(
        SIGUSR1,
        [] {
            SetOutputWait(WaitFor(0, nullptr, 100));  // as the termination does
            g_sink->EndAtCommandBoundary();
            EXPECT_TRUE(g_sink->Failed());
            EXPECT_FALSE(g_sink->Write(kStopAndReset.data(), kStopAndReset.size()));
            EXPECT_FALSE(g_sink->Flush());
        },
        -1));
    {
        OutputSink sink(printer.fds[1]);
        g_sink = &sink;
        // More than a buffer's worth: the delivery begins at once.
        EXPECT_FALSE(sink.Write(begun.data(), begun.size()));
        EXPECT_FALSE(sink.Flush());
        g_sink = nullptr;
    }
    printerThread.join();
    const Bytes rest = printer.Drain();
    got.insert(got.end(), rest.begin(), rest.end());
    const Bytes sent(got.begin() + static_cast<std::ptrdiff_t>(printer.nFill), got.end());
    ASSERT_LT(sent.size(), begun.size());
    EXPECT_EQ(sent, Bytes(begun.begin(), begun.begin() + static_cast<std::ptrdiff_t>(sent.size())));
}

// A printer that takes every piece at once leaves no wait that blocks, and
// a wait that finds the printer ready does not let a held-back signal in: it
// is looked for at every wait, not left until the sheet's end (where the
// filter would drop it).
std::atomic<int> g_nInterrupts{0};

TEST_F(SignalDuringWait, ASignalHeldBackReachesTheHandlerWhileThePrinterKeepsTakingBytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<std::size_t> taken{0};
    std::thread printer([&] {
        std::uint8_t buf[65536];
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) taken += static_cast<std::size_t>(n);
    });
    g_nInterrupts = 0;
    SetOutputWait(WaitFor(
        SIGUSR1,
        [] {
            ++g_nInterrupts;
            g_sink->EndAtCommandBoundary();
        },
        -1));
    const Bytes blocks =
        Cat({kFeed, Block(OutputSink::kBufferSize), kFeed, Block(OutputSink::kBufferSize)});
    {
        OutputSink sink(fds[1]);
        g_sink = &sink;
        raise(SIGUSR1);  // pending: the test's thread holds it back
        EXPECT_TRUE(sink.Write(blocks.data(), blocks.size()));
        EXPECT_TRUE(sink.Flush());
        g_sink = nullptr;
    }
    close(fds[1]);
    printer.join();
    close(fds[0]);
    // It is let in at the first wait, before the printer has a byte: no
    // command is begun.
    EXPECT_EQ(g_nInterrupts, 1);
    EXPECT_EQ(taken, 0u);
}

// Between deliveries (a regular file never waits) nothing of the printer's
// is in flight: the buffered commands are dropped, the last delivered
// command stays what the printer had last.
TEST(OutputSink, ACutBetweenDeliveriesDropsTheBufferedCommands) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    OutputSink sink(fd);
    const Bytes sheetEnd = Cat({kFeed, {0x0C}});
    sink.Write(sheetEnd.data(), sheetEnd.size());
    sink.Flush();
    const Bytes next = Cat({kFeed, Block(20), {0x69, 0xE1}});
    sink.Write(next.data(), next.size());
    sink.EndAtCommandBoundary();
    EXPECT_EQ(sink.LastCommandSent(), 0x0C);
    sink.Write(kStopAndReset.data() + 1, 2);
    sink.Flush();
    EXPECT_EQ(Contents(fd), Cat({sheetEnd, {0x1B, 0x40}}));
    std::fclose(file);
}

}  // namespace
}  // namespace qn
