// Files of the settings tests: the default resource file, and the shared
// temporary directory and file helpers.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

namespace qn::test {

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The file that WriteRcFile makes from the built-in defaults, header QX121.
inline constexpr char kDefaultRcQx121[] =
    "[QX121]\n"
    "Media=Plain\n"
    "Resolution=300\n"
    "RResolution=Fast\n"
    "BiDirPrint=ON\n"
    "MirrorPrint=OFF\n"
    "PaperType=Letter\n"
    "PaperThick=Regular\n"
    "PaperSource=AUTO\n"
    "Copies=1\n"
    "ColorOrMono=Color\n"
    "Collate=OFF\n"
    "Document=Photo\n"
    "ColorMatch=Natural\n"
    "HalfTone=Diffusion\n"
    "ColorEnhance=OFF\n"
    "SlowDrying=OFF\n"
    "Brightness=0\n"
    "Contrast=0\n"
    "RedKey=0\n"
    "GreenKey=0\n"
    "BlueKey=0\n"
    "Language=us\n";

}  // namespace qn::test
