// The bytes of a colour profile file, for mkprofile and for the fixtures of
// the tests (which also make files the reader must refuse): a 128-byte
// header with the version at 8..9, a directory of tags (count, then number,
// offset and size of each, big-endian) and the tags' data after it, in
// directory order. Header-only, so that the tests need no tools built.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/color/ColorProfile.h"

namespace qn::tools {

// One tag of a profile file: its number, its data (header and values) and
// the size its directory entry claims.
struct ProfileTag {
    std::uint32_t nTag;
    std::vector<std::uint8_t> data;
    std::uint32_t nClaimedSize;
};

// Tag data: the tag header (the ink limit, little-endian, at kInkLimitOffset
// for a curve set; the other bytes `fill`), then the values little-endian.
inline std::vector<std::uint8_t> TagData(const std::vector<std::uint16_t>& values,
                                         std::uint16_t wInkLimit = 0, std::uint8_t fill = 0x00) {
    std::vector<std::uint8_t> data(kProfileTagHeaderSize, fill);
    data[kInkLimitOffset] = static_cast<std::uint8_t>(wInkLimit & 0xFF);
    data[kInkLimitOffset + 1] = static_cast<std::uint8_t>(wInkLimit >> 8);
    for (std::uint16_t v : values) {
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return data;
}

// The version a reader accepts: 2.0.
inline constexpr std::uint8_t kProfileVersionMajor = 0x02;
inline constexpr std::uint8_t kProfileVersionMinor = 0x00;

inline std::vector<std::uint8_t> ProfileBytes(const std::vector<ProfileTag>& tags,
                                              std::uint8_t bMajor = kProfileVersionMajor,
                                              std::uint8_t bMinor = kProfileVersionMinor) {
    auto putBe32 = [](std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    const std::size_t directory = static_cast<std::size_t>(kProfileDirectoryOffset);
    std::vector<std::uint8_t> out(directory + kProfileDirEntrySize * tags.size(), 0);
    out[static_cast<std::size_t>(kProfileVersionOffset)] = bMajor;
    out[static_cast<std::size_t>(kProfileVersionOffset) + 1] = bMinor;
    putBe32(out, static_cast<std::size_t>(kProfileCountOffset),
            static_cast<std::uint32_t>(tags.size()));
    for (std::size_t n = 0; n < tags.size(); ++n) {
        const std::size_t entry = directory + kProfileDirEntrySize * n;
        putBe32(out, entry, tags[n].nTag);
        putBe32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
        putBe32(out, entry + 8, tags[n].nClaimedSize);
        out.insert(out.end(), tags[n].data.begin(), tags[n].data.end());
    }
    return out;
}

}  // namespace qn::tools
