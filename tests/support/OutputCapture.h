// What the engine and the printer callbacks send to the printer, collected in
// memory in place of standard output while the capture is alive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/OutputSink.h"

namespace qn::test {

class OutputCapture {
  public:
    OutputCapture() : m_previous(ReplacePrinterOutput(&m_sink)) {}
    ~OutputCapture() { ReplacePrinterOutput(m_previous); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Everything sent since the capture began or since the last Take; the
    // capture goes on.
    std::vector<std::uint8_t> Take() { return std::exchange(m_bytes, {}); }
    std::string TakeText() {
        const std::vector<std::uint8_t> bytes = Take();
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    std::vector<std::uint8_t> m_bytes;
    OutputSink m_sink{&m_bytes};
    OutputSink* m_previous;
};

}  // namespace qn::test
