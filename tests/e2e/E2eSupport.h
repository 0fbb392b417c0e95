// Support for the end-to-end tests: resource files, the programs under test,
// pictures and hex dumps; directories, files and running programs come from
// tests/support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn::e2e {

// A resource file of model QX121: the built-in defaults, with the given
// settings replaced (key -> value name or number).
using Settings = std::map<std::string, std::string>;
std::string ResourceFileText(const Settings& settings);

// Paths of the programs under test.
std::string InkfilterPath();
std::string InkviewPath();
std::string TestpagePath();

// A PGM (P5) or PPM (P6) picture.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    int nChannels = 1;
    std::vector<std::uint8_t> aPixels;
    std::uint8_t At(int x, int y, int channel = 0) const {
        return aPixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) +
                        static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(nChannels) +
                       static_cast<std::size_t>(channel)];
    }
};

// Reads a binary PNM file; false when it is not one.
bool ReadPicture(const std::filesystem::path& path, Picture* picture);

// Hex text of bytes: 16 per line, each line "<offset>: <hex bytes>".
std::string HexDump(const std::string& bytes);
// Back from HexDump's form; false when the text is malformed.
bool ParseHexDump(const std::string& text, std::string* bytes);

}  // namespace qn::e2e
