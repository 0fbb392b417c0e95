// The path of the print engine, found relative to the running filter.
#include "cups/EnginePath.h"

#include <filesystem>
#include <system_error>

#if !defined(QN_INKFILTER_FROM_FILTER) || !defined(QN_INKFILTER_PATH)
#error "QN_INKFILTER_FROM_FILTER and QN_INKFILTER_PATH must name the installed inkfilter"
#endif

namespace qn::rastertoqx {

namespace fs = std::filesystem;

std::string EngineBesideFilter(const std::string& sSelf, const std::string& sFromFilter,
                               const std::string& sConfigured) {
    const fs::path self(sSelf);
    if (!self.is_absolute()) return sConfigured;
    // The kernel names a replaced executable "<path> (deleted)"; only the
    // directory is used.
    return (self.parent_path() / sFromFilter).lexically_normal().string();
}

std::string EnginePath() {
    // A staged or moved install (DESTDIR, an unpacked package) keeps the
    // filter and the engine in the same places relative to each other,
    // wherever the tree lies.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return EngineBesideFilter(error ? std::string() : self.string(), QN_INKFILTER_FROM_FILTER,
                              QN_INKFILTER_PATH);
}

}  // namespace qn::rastertoqx
