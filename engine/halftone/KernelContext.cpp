// The memory a thread keeps for the line kernels it runs.
#include "engine/halftone/KernelContext.h"

#include <new>

namespace qn {

bool KernelScratch::ReserveResiduals(int columns) {
    const auto need = static_cast<std::size_t>(columns) + 2;
    if (need > capacity_) {
        lanes_.reset(new (std::nothrow) Lanes[2 * need]);
        capacity_ = lanes_ ? need : 0;
    }
    return lanes_ != nullptr;
}

}  // namespace qn
