// The printer's sink: bytes reach the descriptor in order and whole, only when
// the buffer fills or is flushed, and a failed write is a lasting state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/output/OutputSink.h"

namespace qn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What was written to the descriptor of a temporary file so far.
Bytes Contents(int fd) {
    Bytes bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
    if (!bytes.empty()) {
        EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    return bytes;
}

TEST(OutputSink, BytesArriveInOrderWhenTheBufferFillsOrIsFlushed) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    Bytes sent;
    {
        OutputSink sink(fd);
        const auto send = [&](std::size_t n) {
            Bytes piece(n);
            for (std::size_t i = 0; i < n; ++i)
                piece[i] = static_cast<std::uint8_t>(sent.size() + i);
            EXPECT_TRUE(sink.Write(piece.data(), piece.size()));
            sent.insert(sent.end(), piece.begin(), piece.end());
        };
        send(3);
        send(0);
        EXPECT_TRUE(Contents(fd).empty()) << "nothing before the buffer is full";
        EXPECT_TRUE(sink.Flush());
        EXPECT_EQ(Contents(fd), sent);

        send(OutputSink::kBufferSize - 1);
        send(2);  // does not fit: the buffered bytes go first
        EXPECT_EQ(Contents(fd).size(), OutputSink::kBufferSize + 2);
        send(3 * OutputSink::kBufferSize + 5);  // larger than the buffer: straight on
        EXPECT_EQ(Contents(fd), sent);
        send(7);
    }  // the sink hands on the rest when it goes
    EXPECT_EQ(Contents(fd), sent);
    EXPECT_FALSE(OutputSink(fd).Failed());
    std::fclose(file);
}

TEST(OutputSink, AFailedWriteIsALastingState) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    OutputSink sink(fd);
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(sink.Write(bytes, sizeof bytes));  // buffered: not tried yet
    EXPECT_FALSE(sink.Failed());
    EXPECT_FALSE(sink.Flush());
    EXPECT_TRUE(sink.Failed());
    EXPECT_FALSE(sink.Write(bytes, sizeof bytes));
    EXPECT_FALSE(sink.Flush());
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
        close(fds[1]);
    }
    Bytes Drain() {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        Bytes all;
        std::uint8_t buf[65536];
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
        return all;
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
    const std::uint8_t bytes[] = {0x0C, 0x1B, 0x40};
    EXPECT_TRUE(sink.Write(bytes, sizeof bytes));
    EXPECT_FALSE(sink.Flush());
    EXPECT_TRUE(sink.Failed());
    SetOutputWait(WaitFor(0, nullptr, -1));
}

// A signal let in while the sink waits runs the handler, which may write to
// the sink and flush it (as the termination does): its bytes go at once, and
// no byte of the interrupted delivery goes twice.
OutputSink* g_sink = nullptr;
StalledPipe* g_printer = nullptr;
Bytes g_drained;
void OnSignalDuringWait() {
    g_drained = g_printer->Drain();  // the printer takes data again
    const std::uint8_t formFeed[] = {0x0C};
    g_sink->Write(formFeed, 1);
    g_sink->Flush();
}
extern "C" void NoteSignal(int) {}

TEST(OutputSink, ASignalDuringTheWaitRunsItsHandlerAndNoByteGoesTwice) {
    StalledPipe printer;
    g_printer = &printer;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);  // it gets in only during the wait
    SetOutputWait(WaitFor(SIGUSR1, OnSignalDuringWait, -1));
    {
        OutputSink sink(printer.fds[1]);
        g_sink = &sink;
        Bytes sent(5000);
        for (std::size_t i = 0; i < sent.size(); ++i)
            sent[i] = static_cast<std::uint8_t>(i % 251 + 1);
        EXPECT_TRUE(sink.Write(sent.data(), sent.size()));
        const pthread_t waiter = pthread_self();
        std::thread signaller([waiter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_kill(waiter, SIGUSR1);
        });
        EXPECT_TRUE(sink.Flush());
        signaller.join();
        EXPECT_EQ(g_drained.size(), printer.nFill);
        Bytes expected = {0x0C};
        expected.insert(expected.end(), sent.begin(), sent.end());
        EXPECT_EQ(printer.Drain(), expected);
        g_sink = nullptr;
    }
    SetOutputWait(WaitFor(0, nullptr, -1));
    pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
    sigaction(SIGUSR1, &old, nullptr);
    g_printer = nullptr;
}

}  // namespace
}  // namespace qn
