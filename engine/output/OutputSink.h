// The one way out of the process for the printer's bytes. The engine's
// WriteOutput, the held-back page tails and the printer reset and form feeds
// that the callbacks send straight all end in the printer's sink, which
// collects them and hands them to the file descriptor in one place
// (OutputSink::Deliver). That is where a failed write is noticed, and where
// waiting for a stalled printer belongs. A sink can also collect the bytes in
// memory instead, which is how the tests see what was sent.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn {

// How a sink waits while its descriptor takes no bytes (a printer that
// stopped taking data): the signals of `deliverable` are let through during
// the wait, and pfnInterrupted runs after one arrived (it may end the
// process, and may write to the sink itself); nLimitMs bounds one delivery's
// waiting (-1: none), after which the rest of its bytes count as failed.
// Without a call the sink waits as long as it takes, with no signal let in.
struct OutputWait {
    sigset_t deliverable;
    void (*pfnInterrupted)() = nullptr;
    int nLimitMs = -1;
};
void SetOutputWait(const OutputWait& wait);

class OutputSink {
  public:
    // Bytes kept before they are handed to the descriptor.
    static constexpr std::size_t kBufferSize = 65536;

    // Bytes for file descriptor fd, buffered until the buffer is full or
    // Flush is called.
    explicit OutputSink(int fd);
    // Bytes appended to *memory as they come; they never fail.
    explicit OutputSink(std::vector<std::uint8_t>* memory);
    // Hands on what is still buffered.
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Takes len bytes. False once a write to the descriptor has failed.
    bool Write(const std::uint8_t* bytes, std::size_t len);

    // Hands the buffered bytes to the descriptor. False once a write to the
    // descriptor has failed.
    bool Flush();

    // True once a write to the descriptor has failed; it stays true. Later
    // bytes are still tried.
    bool Failed() const { return m_failed; }

  private:
    // The one place where bytes reach the descriptor.
    void Deliver(const std::uint8_t* bytes, std::size_t len);

    int m_fd = -1;
    bool m_bWaits = false;  // a descriptor that can stall (not a regular file)
    std::vector<std::uint8_t>* m_memory = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint8_t> m_sending;  // the flushed bytes on their way
    bool m_bSending = false;
    bool m_failed = false;
};

// The printer's sink: standard output, unless another sink has been put in
// its place.
OutputSink& PrinterOutput();

// Puts `sink` in the place of the printer's sink (null: standard output
// again) and returns the one it replaces (null for standard output). The
// replaced sink keeps what it has buffered until it is flushed.
OutputSink* ReplacePrinterOutput(OutputSink* sink);

}  // namespace qn
