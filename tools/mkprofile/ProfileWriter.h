// Writing colour profile files: a version header, a directory of two tags,
// and the colour table and curve set they point to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::tools {

struct ProfileContent {
    std::uint32_t nLutTag;
    std::uint32_t nCurveTag;
    std::vector<std::uint16_t> lut;     // 19652 values
    std::vector<std::uint16_t> curves;  // 2304 values
    std::uint16_t wInkLimit;
};

// The bytes of a profile holding exactly the two tags.
std::vector<std::uint8_t> ProfileFileBytes(const ProfileContent& content);

// Reads whitespace- or comma-separated numbers nMin..nMax (negative ones
// stored as 16-bit two's complement), '#' starting a comment; false with a
// message in `error` unless exactly `count` are found.
bool ReadValueText(const std::string& path, std::size_t count, long nMin, long nMax,
                   std::vector<std::uint16_t>* values, std::string* error);

}  // namespace qn::tools
