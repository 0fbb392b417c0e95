// Splits a printer command stream into its framing: the preamble, and per
// sheet the page setup, the raster commands and the end of the sheet. Only
// the framing is checked here; the raster blocks are skipped by their "L"
// counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::test {

struct ParsedSheet {
    std::string setup;                      // enter sequence through "X" 00 00
    std::uint32_t nFeed = 0;                // sum of the sheet's "F" feeds
    int nBlocks = 0;                        // "i" E1 blocks
    int nRowBytesCommands = 0;              // "w"
    bool bHeldFormFeed = false;             // ended by 0C 00 (its tail was held back)
    bool bMarker = false;                   // "t" met inside this sheet's output
    std::uint32_t nFeedAtMarker = 0;        // feed sum where "t" was met
    std::uint32_t nFeedBeforeLastFeed = 0;  // feed sum before the last feed ahead of "t"
};

struct ParsedStream {
    bool bOk = false;
    std::string error;  // where and why the parse stopped
    std::vector<ParsedSheet> sheets;
};

inline std::uint32_t Le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

inline ParsedStream ParseCommandStream(const std::string& s) {
    ParsedStream result;
    const std::string enter("\x1B\x7C\x01\x00\x09", 5);
    const std::string preamble = std::string(3328, '\0') + enter + "\x1B\x40";
    auto fail = [&](const std::string& why, std::size_t at) {
        result.error = why + " at byte " + std::to_string(at);
        return result;
    };
    if (s.compare(0, preamble.size(), preamble) != 0) return fail("no preamble", 0);
    std::size_t pos = preamble.size();
    std::uint32_t lastFeedStart = 0;
    for (;;) {
        if (s.compare(pos, 2, "\x1B\x40") == 0 && pos + 2 == s.size()) break;
        if (s.compare(pos, enter.size(), enter) != 0) return fail("no page setup", pos);
        ParsedSheet sheet;
        const std::size_t setupEnd = s.find(std::string("\x59\x00\x00\x58\x00\x00", 6), pos);
        if (setupEnd == std::string::npos) return fail("page setup not closed", pos);
        sheet.setup = s.substr(pos, setupEnd + 6 - pos);
        pos = setupEnd + 6;
        for (bool sheetOpen = true; sheetOpen;) {
            if (pos >= s.size()) return fail("stream ends inside a sheet", pos);
            const auto c = static_cast<std::uint8_t>(s[pos]);
            switch (c) {
                case 0x49:
                    pos += 2;
                    break;
                case 0x77:
                    ++sheet.nRowBytesCommands;
                    pos += 3;
                    break;
                case 0x46:
                    lastFeedStart = sheet.nFeed;
                    sheet.nFeed += Le16(s, pos + 1);
                    pos += 3;
                    break;
                case 0x69:
                    if (static_cast<std::uint8_t>(s[pos + 1]) != 0xE1)
                        return fail("bad block start", pos);
                    ++sheet.nBlocks;
                    pos += 2;
                    break;
                case 0x72:
                    pos += 3;
                    break;
                case 0x4C: {
                    const std::uint32_t n = Le16(s, pos + 1) | Le16(s, pos + 3) << 16;
                    pos += 5 + n;
                    break;
                }
                case 0x74:
                    sheet.bMarker = true;
                    sheet.nFeedAtMarker = sheet.nFeed;
                    sheet.nFeedBeforeLastFeed = lastFeedStart;
                    ++pos;
                    break;
                case 0x0C:
                    ++pos;
                    if (pos < s.size() && s[pos] == '\0') {
                        sheet.bHeldFormFeed = true;
                        ++pos;
                    }
                    sheetOpen = false;
                    break;
                default:
                    return fail("unexpected byte " + std::to_string(c), pos);
            }
        }
        result.sheets.push_back(sheet);
    }
    result.bOk = true;
    return result;
}

}  // namespace qn::test
