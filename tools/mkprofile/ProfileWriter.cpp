/*
 * Builds a colour profile as bytes in memory and reads the number lists that can fill one.
 * ProfileFileBytes lays out a mostly zero header, a big-endian directory and then two
 * little-endian tag bodies, working out the directory's offsets before the bodies are appended.
 * ReadValueText turns a text file into 16-bit values and insists on an exact count, because the
 * directory states fixed tag sizes.
 */
#include "tools/mkprofile/ProfileWriter.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/color/ColorLayout.h"
#include "engine/color/ColorProfile.h"

namespace qn::tools {
namespace {

void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Version 2.0 at bytes 8..9; the rest of the 128-byte header is not read.
constexpr std::uint8_t kVersion[] = {0x02, 0x00};

}  // namespace

std::vector<std::uint8_t> ProfileFileBytes(const ProfileContent& content) {
    constexpr std::uint32_t kTagCount = 2;
    const std::uint32_t lutOffset =
        static_cast<std::uint32_t>(kProfileDirectoryOffset + kTagCount * kProfileDirEntrySize);
    // Offsets come from constants, not from the vectors, so the tag header and content.lut
    // together must fill kLutTagSize exactly; otherwise the curve tag would not start at
    // curveOffset.
    const std::uint32_t curveOffset = lutOffset + kLutTagSize;

    std::vector<std::uint8_t> out(static_cast<std::size_t>(kProfileCountOffset), 0);
    std::copy(std::begin(kVersion), std::end(kVersion), out.begin() + kProfileVersionOffset);
    AppendBe32(out, kTagCount);
    AppendBe32(out, content.nLutTag);
    AppendBe32(out, lutOffset);
    AppendBe32(out, kLutTagSize);
    AppendBe32(out, content.nCurveTag);
    AppendBe32(out, curveOffset);
    AppendBe32(out, kCurveTagSize);

    out.resize(out.size() + kProfileTagHeaderSize, 0);
    for (std::uint16_t v : content.lut) AppendLe16(out, v);

    const std::size_t curveHeader = out.size();
    out.resize(out.size() + kProfileTagHeaderSize, 0);
    // Low byte first, like the values: a limit of 0x0203 is stored as 03 02.
    out[curveHeader + kInkLimitOffset] = static_cast<std::uint8_t>(content.wInkLimit & 0xFF);
    out[curveHeader + kInkLimitOffset + 1] = static_cast<std::uint8_t>(content.wInkLimit >> 8);
    for (std::uint16_t v : content.curves) AppendLe16(out, v);
    return out;
}

bool ReadValueText(const std::string& path, std::size_t count, long nMin, long nMax,
                   std::vector<std::uint16_t>* values, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    values->clear();
    std::string line;
    int lineNo = 0;
    while (std::getline(file, line)) {
        ++lineNo;
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        for (char& c : line) {
            if (c == ',') c = ' ';
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            long v = 0;
            std::size_t used = 0;
            const char first = word[0] == '-' && word.size() > 1 ? word[1] : word[0];
            bool ok = std::isdigit(static_cast<unsigned char>(first)) != 0;
            if (ok) {
                try {
                    // Base 0 goes by the prefix: 0x10 is 16, but 010 is octal 8. A number too big
                    // for long throws and is reported like other bad words.
                    v = std::stol(word, &used, 0);
                } catch (...) {
                    ok = false;
                }
            }
            // Comparing used with the length rejects trailing characters, as in 12x.
            if (!ok || used != word.size() || v < nMin || v > nMax) {
                *error = path + ":" + std::to_string(lineNo) + ": not a value " +
                         std::to_string(nMin) + ".." + std::to_string(nMax) + ": " + word;
                return false;
            }
            if (values->size() == count) {
                *error = path + ": more than " + std::to_string(count) + " values";
                return false;
            }
            // The cast wraps negatives: -1 is stored as 65535.
            values->push_back(static_cast<std::uint16_t>(v));
        }
    }
    if (values->size() != count) {
        *error = path + ": " + std::to_string(values->size()) + " values, " +
                 std::to_string(count) + " needed";
        return false;
    }
    return true;
}

}  // namespace qn::tools
