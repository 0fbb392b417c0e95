// A process-wide slot for one allocation of the job. The slots live outside
// the job records so that the termination path can release everything from
// wherever the job was interrupted; releasing empties the slot, so a second
// release does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qn {

class MemorySlot {
  public:
    // Replaces what the slot held by `size` uninitialised bytes; null when
    // the memory cannot be had (the slot is then empty).
    std::uint8_t* Allocate(std::size_t size) {
        m_block.reset();
        m_block.reset(new (std::nothrow) std::uint8_t[size]);
        return m_block.get();
    }
    void Release() { m_block.reset(); }
    std::uint8_t* Get() const { return m_block.get(); }

  private:
    std::unique_ptr<std::uint8_t[]> m_block;
};

}  // namespace qn
