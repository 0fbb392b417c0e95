// The one way out of the process for the printer's bytes. The engine's
// WriteOutput, the held-back page tails and the printer reset and form feeds
// that the callbacks send straight all end in the printer's sink, which
// collects them and hands them to the file descriptor in one place. That is
// where a failed write is noticed, where waiting for a stalled printer
// belongs, and where a cancelled job is cut: the sink hands the printer only
// whole commands (CommandFraming.h), so that a cut can always complete the
// command it has begun, whichever code wrote it. A sink can also collect the
// bytes in memory instead, which is how the tests see what was sent.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn {

// How a sink waits while its descriptor takes no bytes (a printer that
// stopped taking data): the signals of `deliverable` are let through during
// the wait, and pfnInterrupted runs after one arrived (it may end the
// process, and may write to the sink itself); nLimitMs bounds how long the
// printer may take no byte at all (-1: no bound), after which the rest of the
// delivery counts as failed. Without a call the sink waits as long as it
// takes, with no signal let in.
struct OutputWait {
    sigset_t deliverable;
    void (*pfnInterrupted)() = nullptr;
    int nLimitMs = -1;
};
void SetOutputWait(const OutputWait& wait);

class OutputSink {
  public:
    // Whole commands kept before they are handed to the descriptor.
    static constexpr std::size_t kBufferSize = 65536;

    // Bytes for file descriptor fd, buffered until a buffer's worth of whole
    // commands has come or Flush is called.
    explicit OutputSink(int fd);
    // Bytes appended to *memory as they come; they never fail.
    explicit OutputSink(std::vector<std::uint8_t>* memory);
    // Hands on what is still buffered.
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Takes len bytes. False once a write to the descriptor has failed: from
    // then on nothing more is written.
    bool Write(const std::uint8_t* bytes, std::size_t len);

    // Hands the buffered whole commands to the descriptor; a command whose
    // last bytes have not come yet stays until they do. False once a write
    // to the descriptor has failed.
    bool Flush();

    // The job is cut short: the command of which the printer has been handed
    // a first byte is completed (within the wait's limit), and none of the
    // buffered commands after it is sent. Bytes written afterwards (the
    // abort's form feed and reset) go as usual.
    void EndAtCommandBoundary();

    // First byte of the last command the descriptor took whole; -1 before the
    // first (and always for a memory sink).
    int LastCommandSent() const { return m_nLastSent; }

    // True once a write to the descriptor has failed; it stays true.
    bool Failed() const { return m_failed; }

  private:
    // Hands bytes[sent, end) to the descriptor, advancing `sent`; `end` may
    // be moved nearer by a cut from inside a wait.
    void Deliver(const std::uint8_t* bytes, std::size_t& sent, const std::size_t& end);
    // Moves the buffered whole commands out of the buffer into `out`; the
    // first byte of the last of them, or -1 when there is none.
    int TakeWholeCommands(std::vector<std::uint8_t>& out);

    int m_fd = -1;
    bool m_bWaits = false;  // a descriptor that can stall (not a regular file)
    std::vector<std::uint8_t>* m_memory = nullptr;
    std::vector<std::uint8_t> m_buffer;  // bytes taken, not yet handed on
    std::size_t m_nWhole = 0;            // m_buffer[0, m_nWhole) are whole commands
    int m_nLastWhole = -1;               // first byte of the last of them
    // The delivery in progress: m_sending[m_nSent, m_nSendEnd) is still to go.
    std::vector<std::uint8_t> m_sending;
    std::size_t m_nSent = 0;
    std::size_t m_nSendEnd = 0;
    bool m_bSending = false;
    bool m_bCut = false;  // the delivery in progress was ended by a cut
    int m_nLastSent = -1;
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
