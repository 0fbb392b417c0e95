// The memory bounds of reading ahead and of held output, and their settings.
#include "filter/MemoryBounds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qn {

namespace {

// The bound the variable asks for in bytes, or `fallback` MiB. A value that
// is no whole number of MiB from 0 to kMaxBoundMiB is named in one warning,
// its bytes that are no printable text shown as "?".
std::size_t BoundFrom(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    std::size_t mib = fallback;
    if (text != nullptr) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        if (end != text && *end == '\0' && errno == 0 && n >= 0 &&
            static_cast<unsigned long long>(n) <= kMaxBoundMiB) {
            mib = static_cast<std::size_t>(n);
        } else {
            std::string shown(text, std::min<std::size_t>(std::strlen(text), 32));
            for (char& c : shown) {
                if (c < ' ' || c > '~') c = '?';
            }
            std::fprintf(stderr,
                         "WARNING: %s=\"%s\" is not a size from 0 to %zu MiB; the default is "
                         "used.\n",
                         name, shown.c_str(), kMaxBoundMiB);
        }
    }
    return mib << 20;
}

}  // namespace

std::size_t ReadAheadMemory() {
    static const std::size_t bytes = BoundFrom("INKFILTER_READ_AHEAD", kDefaultReadAheadMiB);
    return bytes;
}

std::size_t HeldOutputMemory() {
    static const std::size_t bytes = BoundFrom("INKFILTER_HELD_OUTPUT", kDefaultHeldOutputMiB);
    return bytes;
}

}  // namespace qn
