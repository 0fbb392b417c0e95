// Resource files, the programs under test, pictures and hex dumps for the
// end-to-end tests.
#include "tests/e2e/E2eSupport.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qn::e2e {

namespace fs = std::filesystem;

// Every item is written in table order, whatever the order of the settings: {"Copies", "3"}
// changes that one line to Copies=3 and leaves the others at their defaults. Values are passed on
// unchecked.
std::string ResourceFileText(const Settings& settings) {
    // The defaults of every setting item, in the order inkconfig writes them.
    static const std::vector<std::pair<std::string, std::string>> kDefaults = {
        {"Media", "Plain"},        {"RResolution", "Fast"}, {"BiDirPrint", "ON"},
        {"MirrorPrint", "OFF"},    {"PaperType", "Letter"}, {"PaperThick", "Regular"},
        {"PaperSource", "AUTO"},   {"Copies", "1"},         {"ColorOrMono", "Color"},
        {"Collate", "OFF"},        {"Document", "Photo"},   {"ColorMatch", "Natural"},
        {"HalfTone", "Diffusion"}, {"ColorEnhance", "OFF"}, {"SlowDrying", "OFF"},
        {"Brightness", "0"},       {"Contrast", "0"},       {"RedKey", "0"},
        {"GreenKey", "0"},         {"BlueKey", "0"},        {"Language", "us"},
    };
    std::string text = "[QX121]\n";
    for (const auto& [key, value] : kDefaults) {
        const auto it = settings.find(key);
        text += key + "=" + (it != settings.end() ? it->second : value) + "\n";
    }
    // The loop above only looks up known items, so a misspelt key would be dropped silently and
    // the test would run with the default. It throws instead.
    for (const auto& [key, value] : settings) {
        bool known = false;
        for (const auto& d : kDefaults) {
            known = known || d.first == key;
        }
        if (!known) {
            throw std::invalid_argument("no setting item " + key);
        }
    }
    return text;
}

std::string InkfilterPath() {
    return QN_INKFILTER;
}
std::string InkviewPath() {
    return QN_INKVIEW;
}
std::string TestpagePath() {
    return QN_TESTPAGE;
}

namespace {

// Next header token of a PNM file, skipping whitespace and comments.
bool NextToken(const std::string& data, std::size_t* pos, std::string* token) {
    // On return *pos stands on the byte that ended the token, not behind it; ReadPicture relies on
    // this to find the samples. A # starts a comment only between tokens. False means the data
    // ended before a token began.
    token->clear();
    while (*pos < data.size()) {
        const char c = data[*pos];
        if (c == '#') {
            while (*pos < data.size() && data[*pos] != '\n') {
                ++*pos;
            }
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++*pos;
        } else {
            break;
        }
    }
    while (*pos < data.size() && std::isspace(static_cast<unsigned char>(data[*pos])) == 0) {
        token->push_back(data[(*pos)++]);
    }
    return !token->empty();
}

}  // namespace

bool ReadPicture(const fs::path& path, Picture* picture) {
    const std::string data = test::ReadFile(path);
    std::size_t pos = 0;
    std::string magic;
    std::string w;
    std::string h;
    std::string maxval;
    if (!NextToken(data, &pos, &magic) || !NextToken(data, &pos, &w) ||
        !NextToken(data, &pos, &h) || !NextToken(data, &pos, &maxval) ||
        (magic != "P5" && magic != "P6") || maxval != "255") {
        return false;
    }
    // Exactly one byte is skipped, since a sample may itself have the value of a space or a #. In
    // "P5\n4 2\n255\n" the last token ends at byte 10, so the samples start at 11.
    ++pos;  // the single whitespace byte before the samples
    picture->nWidth = std::atoi(w.c_str());
    picture->nHeight = std::atoi(h.c_str());
    picture->nChannels = magic == "P6" ? 3 : 1;
    const std::size_t size = static_cast<std::size_t>(picture->nWidth) *
                             static_cast<std::size_t>(picture->nHeight) *
                             static_cast<std::size_t>(picture->nChannels);
    // The sizes are tested before the length, so a negative number turned into a huge unsigned
    // size is never used. The 4 x 2 grey picture above needs 11 + 8 = 19 bytes; further bytes are
    // ignored. On failure the sizes in *picture may already have changed, but aPixels has not.
    if (picture->nWidth <= 0 || picture->nHeight <= 0 || data.size() < pos + size) {
        return false;
    }
    picture->aPixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                            data.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return true;
}

std::string HexDump(const std::string& bytes) {
    std::string text;
    char line[32];
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        std::snprintf(line, sizeof line, "%08zx:", i);
        text += line;
        for (std::size_t j = i; j < bytes.size() && j < i + 16; ++j) {
            // Without the cast a byte such as 0xff would be sign-extended where char is signed and
            // print as ffffffff.
            std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[j]));
            text += line;
        }
        text += "\n";
    }
    return text;
}

// The number of bytes on a line is free as long as the offsets agree. Empty text is valid and
// gives no bytes; after a failure *bytes holds what was read up to there.
bool ParseHexDump(const std::string& text, std::string* bytes) {
    bytes->clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        // The offset must equal the count of bytes read so far, which catches a line lost, doubled
        // or moved before it: after one full line of 16 bytes the next must begin with 00000010.
        if (colon == std::string::npos ||
            std::strtoul(line.substr(0, colon).c_str(), nullptr, 16) != bytes->size()) {
            return false;
        }
        std::istringstream fields(line.substr(colon + 1));
        std::string hex;
        while (fields >> hex) {
            // The length is tested first so that both digits exist when they are looked at. It
            // also refuses bytes run together, such as 1b40.
            if (hex.size() != 2 || std::isxdigit(static_cast<unsigned char>(hex[0])) == 0 ||
                std::isxdigit(static_cast<unsigned char>(hex[1])) == 0) {
                return false;
            }
            bytes->push_back(static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16)));
        }
    }
    return true;
}

}  // namespace qn::e2e
