// mkprofile's profile file: the built-in or given colour table and curve set
// of one settings combination as the file's only two tags; and the reader of
// tables given as text.
#include "tools/mkprofile/ProfileWriter.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/color/ColorProfile.h"
#include "tools/mkprofile/ProfileFile.h"

namespace qn::tools {

std::vector<std::uint8_t> ProfileFileBytes(const ProfileContent& content) {
    return ProfileBytes(
        {{content.nLutTag, TagData(content.lut), kLutTagSize},
         {content.nCurveTag, TagData(content.curves, content.wInkLimit), kCurveTagSize}});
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
