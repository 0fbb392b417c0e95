// The framing of a printer command stream, as the framing tests check it,
// read with inkview's parser: per sheet the page setup, the paper fed, the
// blocks, and how the sheet's tail was held back.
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

// Parses a whole job strictly (the preamble of 13 zero blocks, every page,
// the final ESC @); bOk is false with the parser's message otherwise.
ParsedStream ParseCommandStream(const std::string& stream);

}  // namespace qn::test
