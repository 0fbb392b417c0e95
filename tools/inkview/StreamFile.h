// A command stream read from a file a piece at a time, so that inkview holds
// only the page it decodes, however many pages the job has. The job is read
// twice (its grammar and page count first, then page by page), so a stream
// that comes through a pipe is first copied to a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/inkview/InkStream.h"

namespace qn::inkview {

class StreamFile : public ByteSource {
  public:
    StreamFile() = default;
    ~StreamFile() override;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Opens the stream at `path`: empty on success, else the reason.
    std::string Open(const std::string& path);
    // Back to the stream's first byte, for another reading.
    void Rewind();
    // Why a read failed (empty while none has): the parser then sees the
    // stream end there.
    const std::string& ReadError() const { return m_sReadError; }

    bool Fill(std::size_t end) override;
    std::span<const std::uint8_t> Held() const override { return m_held; }
    std::size_t Base() const override { return m_nBase; }
    void Forget(std::size_t offset) override;

  private:
    int m_fd = -1;
    std::vector<std::uint8_t> m_held;  // the stream from m_nBase on, as far as it is read
    std::size_t m_nBase = 0;
    std::size_t m_nSize = 0;  // bytes in the file
    bool m_bEnd = false;      // the whole stream is read
    std::string m_sReadError;
};

}  // namespace qn::inkview
