// Helpers of the filter, setup and framing tests: pages, bytes as hex; and
// the shared test helpers (temporary directory and files, standard error,
// running a program).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/StderrCapture.h"

namespace qn::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A P6 page header followed by `raster`.
inline std::string PpmPage(int width, int height, const std::string& raster) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + raster;
}

// The bytes of `text` as hex pairs, for readable failure messages.
inline std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

inline std::string FromBytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

}  // namespace qn::test
