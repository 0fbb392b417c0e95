// The printer's sink: bytes reach the descriptor in order and whole, only when
// the buffer fills or is flushed, and a failed write is a lasting state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace
}  // namespace qn
