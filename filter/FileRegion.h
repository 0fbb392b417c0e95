// A stretch of a file mapped for reading, so that raster read ahead into a
// file is read from the page cache where it lies rather than copied out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

class FileRegion {
  public:
    FileRegion() = default;
    ~FileRegion() { Unmap(); }
    FileRegion(const FileRegion&) = delete;
    FileRegion& operator=(const FileRegion&) = delete;

    // Maps nSize bytes of the file from nOffset; false when they cannot be
    // mapped (the caller reads them instead).
    bool Map(int fd, std::int64_t nOffset, std::size_t nSize);
    void Unmap();
    const std::uint8_t* Data() const { return data_; }

  private:
    void* map_ = nullptr;
    std::size_t length_ = 0;
    const std::uint8_t* data_ = nullptr;
};

}  // namespace qn
