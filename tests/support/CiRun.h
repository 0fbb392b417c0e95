// Whether the tests run in CI, where every test must run: a test that cannot
// run there fails, and elsewhere it is skipped with its reason.
#pragma once

#include <cstdlib>
#include <string_view>

namespace qn::test {

inline bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace qn::test
