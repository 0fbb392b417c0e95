// The output of a band made away from the job's thread. Every WriteOutput
// call of an engine context that has a capture lands here, with its
// boundaries and the point after which the page's tail may be held back; the
// job's thread then hands the bytes on through WriteOutput in page order, as
// if it had made the band itself, so that page buffering and the printer's
// sink see exactly the calls they would have seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/output/MemoryBlock.h"

namespace qn {

struct EngineContext;

// The size of the blocks that hold captured bytes.
inline constexpr std::size_t kCaptureBlockSize = std::size_t{256} << 10;

class OutputCapture {
  public:
    // One WriteOutput call's bytes; 1 (nothing is refused). Where no memory
    // can be had for them the capture is marked failed and keeps nothing
    // more: its band is not to be written.
    int Write(const std::uint8_t* bytes, std::int32_t len);
    // The paper has moved past the tail start of a held-back page (the
    // raster output's hold-back check found it so): from the next call on the
    // job's thread holds the rest of the page back, if it buffers pages.
    void PastTailStart();

    // Writes every call through WriteOutput on ctx (the job's context), the
    // hold-back check where the band made it.
    void Replay(EngineContext* ctx) const;

    void Clear();
    ~OutputCapture();
    OutputCapture() = default;
    OutputCapture(OutputCapture&&) noexcept = default;
    OutputCapture& operator=(OutputCapture&& other) noexcept;
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    std::size_t Bytes() const { return bytes_; }
    bool Failed() const { return failed_; }

    // The capture in a file (a sheet's spill file) and back: its bytes, then
    // the end of each call in them. Shape() gives what ReadFrom needs.
    struct Spilled {
        std::size_t nBytes = 0;
        std::size_t nCalls = 0;
        std::int64_t nHoldAt = -1;
    };
    Spilled Shape() const { return {bytes_, ends_.size(), holdAt_}; }
    // Appends it to fd; false when the file took less.
    bool WriteTo(int fd) const;
    // Replaces it with the capture of `shape` written at `at` of fd; false
    // when it cannot be read back.
    bool ReadFrom(int fd, std::int64_t at, const Spilled& shape);

  private:
    // The bytes lie in blocks; a call never spans two, so that it is handed
    // on in one piece, and a block is only larger than kCaptureBlockSize
    // where a call needs it (the band's output grows without being moved or
    // doubled).
    struct Block {
        MemoryBlock data;
        std::size_t nUsed = 0;
        std::size_t nFirstCall = 0;  // its first call's index in ends_
    };
    std::vector<Block> blocks_;
    std::vector<std::uint32_t> ends_;  // each call's end in its block
    std::size_t bytes_ = 0;
    std::int64_t holdAt_ = -1;
    bool failed_ = false;
};

}  // namespace qn
