// Stretches of files mapped for reading.
#include "filter/FileRegion.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qn {

bool FileRegion::Map(int fd, std::int64_t nOffset, std::size_t nSize) {
    Unmap();
    if (fd < 0 || nOffset < 0 || nSize == 0) return false;
    const auto page = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
    const std::int64_t start = nOffset - nOffset % page;
    const auto skip = static_cast<std::size_t>(nOffset - start);
    // Populated at once: the whole stretch is read, and one call maps it
    // faster than a fault for every page.
    void* map = mmap(nullptr, nSize + skip, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                     static_cast<off_t>(start));
    if (map == MAP_FAILED) return false;
    map_ = map;
    length_ = nSize + skip;
    data_ = static_cast<const std::uint8_t*>(map) + skip;
    return true;
}

void FileRegion::Unmap() {
    if (map_ != nullptr) munmap(map_, length_);
    map_ = nullptr;
    length_ = 0;
    data_ = nullptr;
}

}  // namespace qn
