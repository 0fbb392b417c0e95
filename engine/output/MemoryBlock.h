// Memory mapped on its own and given back to the system the moment it is
// freed. Output captured for later pages and raster read ahead come and go
// in large pieces on many threads; from the heap they would stay with the
// thread that allocated them long after they were freed, so that the
// memory held by the process would grow well beyond what is in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

class MemoryBlock {
  public:
    MemoryBlock() = default;
    // nSize bytes (zeroed, as mapped memory is); empty when they cannot be
    // had.
    explicit MemoryBlock(std::size_t nSize);
    ~MemoryBlock() { Free(); }
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    void Free();

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qn
