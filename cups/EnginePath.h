// Where rastertoqx finds the print engine it starts: the inkfilter installed
// with it, at the place the install put it relative to the filter.
#pragma once

#include <string>

namespace qn::rastertoqx {

// The engine beside the running filter: the filter's own directory (its
// real path, links resolved) joined with `sFromFilter`, the engine's path
// relative to the filter's directory as installed. `sSelf` is the filter's
// path; when it is empty (the system does not say where the filter runs
// from) the configured absolute path `sConfigured` is taken.
std::string EngineBesideFilter(const std::string& sSelf, const std::string& sFromFilter,
                               const std::string& sConfigured);

// The engine of this filter: EngineBesideFilter for the running executable
// and the paths of the install.
std::string EnginePath();

}  // namespace qn::rastertoqx
