/*
 * Makes the input data of the colour tests: profile images as bytes and colour tables with
 * reproducible values. TagData turns 16-bit values into one tag's data, and ProfileBytes sets such
 * tags behind a version and a directory, giving bytes that can be written out as a file.
 * PatternLut stands apart and fills a table from a seed.
 */
#include "tests/color/ColorTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qn::test {

std::vector<std::uint8_t> TagData(const std::vector<std::uint16_t>& values,
                                  std::uint16_t wInkLimit) {
    std::vector<std::uint8_t> data(32, 0xEE);
    data[12] = static_cast<std::uint8_t>(wInkLimit & 0xFF);
    data[13] = static_cast<std::uint8_t>(wInkLimit >> 8);
    for (std::uint16_t v : values) {
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return data;
}

static void PutBe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

std::vector<std::uint8_t> ProfileBytes(const std::vector<ProfileTag>& tags, std::uint8_t v0,
                                       std::uint8_t v1) {
    const std::size_t dirEnd = 132 + 12 * tags.size();
    std::vector<std::uint8_t> out(dirEnd, 0);
    out[8] = v0;
    out[9] = v1;
    PutBe32(out, 128, static_cast<std::uint32_t>(tags.size()));
    for (std::size_t n = 0; n < tags.size(); ++n) {
        PutBe32(out, 132 + 12 * n, tags[n].nTag);
        // The offset is the size of the image so far, so it must be stored before the data is
        // appended; with two tags the first data starts at 156.
        PutBe32(out, 132 + 12 * n + 4, static_cast<std::uint32_t>(out.size()));
        PutBe32(out, 132 + 12 * n + 8, tags[n].nClaimedSize);
        out.insert(out.end(), tags[n].data.begin(), tags[n].data.end());
    }
    return out;
}

std::vector<std::uint16_t> PatternLut(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 1023);
    std::vector<std::uint16_t> lut(kLutValues);
    for (auto& v : lut) v = static_cast<std::uint16_t>(value(rng));
    return lut;
}

}  // namespace qn::test
