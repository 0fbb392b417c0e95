// The one way out of the process for the printer's bytes. The engine's
// WriteOutput, the held-back page tails and the printer reset and form feeds
// that the callbacks send straight all end in the printer's sink, which
// collects them and hands them to the file descriptor in one place
// (OutputSink::Deliver). That is where a failed write is noticed, and where
// waiting for a stalled printer belongs. A sink can also collect the bytes in
// memory instead, which is how the tests see what was sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn {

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
    std::vector<std::uint8_t>* m_memory = nullptr;
    std::vector<std::uint8_t> m_buffer;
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
