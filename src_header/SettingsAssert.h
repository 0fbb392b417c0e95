// Assertions of the settings library. They guard programming errors only (a
// null record, reading the inner value of an item without a current value),
// which no input file or command line reaches. They stay active in release
// builds: going on would read outside the item table.
#pragma once

namespace qn {

[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line);

}  // namespace qn

#define QN_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::qn::AssertionFailed(#expression, __FILE__, __LINE__))
