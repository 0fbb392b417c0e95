// Memory blocks mapped on their own.
#include "engine/output/MemoryBlock.h"

#include <sys/mman.h>

#include <utility>

namespace qn {

MemoryBlock::MemoryBlock(std::size_t nSize) {
    if (nSize == 0) return;
    void* map = mmap(nullptr, nSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    data_ = static_cast<std::uint8_t*>(map);
    size_ = nSize;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MemoryBlock::Free() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qn
