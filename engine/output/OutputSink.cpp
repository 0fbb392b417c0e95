#include "engine/output/OutputSink.h"

#include <unistd.h>

#include <cerrno>

namespace qn {

namespace {

OutputSink* g_replacement = nullptr;

OutputSink& StandardOutput() {
    static OutputSink sink(STDOUT_FILENO);
    return sink;
}

}  // namespace

OutputSink::OutputSink(int fd) : m_fd(fd) {
    m_buffer.reserve(kBufferSize);
}

OutputSink::OutputSink(std::vector<std::uint8_t>* memory) : m_memory(memory) {}

OutputSink::~OutputSink() {
    Flush();
}

bool OutputSink::Write(const std::uint8_t* bytes, std::size_t len) {
    if (len == 0) return !m_failed;
    if (m_memory != nullptr) {
        m_memory->insert(m_memory->end(), bytes, bytes + len);
        return true;
    }
    if (m_buffer.size() + len > kBufferSize) Flush();
    if (len >= kBufferSize) {
        Deliver(bytes, len);  // a large piece goes on as it is
    } else {
        m_buffer.insert(m_buffer.end(), bytes, bytes + len);
    }
    return !m_failed;
}

bool OutputSink::Flush() {
    if (!m_buffer.empty()) {
        Deliver(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    return !m_failed;
}

void OutputSink::Deliver(const std::uint8_t* bytes, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(m_fd, bytes, len);
        if (n > 0) {
            bytes += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            m_failed = true;  // the rest of this piece is lost
            return;
        }
    }
}

OutputSink& PrinterOutput() {
    return g_replacement != nullptr ? *g_replacement : StandardOutput();
}

OutputSink* ReplacePrinterOutput(OutputSink* sink) {
    OutputSink* previous = g_replacement;
    g_replacement = sink;
    return previous;
}

}  // namespace qn
