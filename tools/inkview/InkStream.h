// The printer command stream as inkview sees it: the job's pages with their
// setup commands and the paper-feed steps and raster blocks of their bodies.
// The parser places every byte or reports where it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qn::inkview {

enum class Fault {
    kNone,
    kMalformed,  // a byte the grammar has no place for, or a value out of its table
    kTruncated,  // the stream ends inside a command, a block or a page
    kLayout,     // well-formed, but the rows do not fit the page's pass layout
};

struct StreamError {
    Fault eFault = Fault::kNone;
    std::size_t nOffset = 0;  // byte offset in the stream
    std::string sMessage;

    explicit operator bool() const { return eFault != Fault::kNone; }
};

// One row code of a block: "Z" (blank row) or a "G" row record.
struct RowCode {
    std::size_t nOffset = 0;    // offset of the "G" or "Z" byte
    std::uint16_t wLength = 0;  // encoded bytes after the 3-byte record header ("G" only)
    bool bRecord = false;       // true for "G"
};

struct Block {
    std::size_t nOffset = 0;    // offset of 69 E1
    std::uint32_t nLength = 0;  // the "L" count
    std::vector<RowCode> aRows;
};

// A paper feed (one or more "F" commands) and the block printed after it, if
// the step's store held data.
struct Step {
    std::size_t nOffset = 0;  // first "F" of the step
    std::uint32_t nFeed = 0;  // 1/24000 inch
    bool bHasBlock = false;
    Block block;
};

struct PageSetup {
    std::size_t nOffset = 0;
    std::uint8_t aResolution[2] = {};  // "R" parameters
    std::uint8_t bBitDepth = 0;        // "I" of the setup
    std::uint8_t bCompression = 0;     // "M"
    std::uint8_t bDirection = 0;       // "D": 00 bidirectional, FF one way
    std::uint8_t bThickness = 0;       // "N" 04
    std::uint8_t bMedia = 0;           // "N" 05
    std::uint8_t bPassA = 0;           // "P" 80 a b
    std::uint8_t bPassB = 0;
    std::uint8_t bSource = 0;       // "T"
    std::uint8_t bPaperCode = 0;    // "s"
    std::uint16_t wUserWidth = 0;   // "s" FF lo hi: paper width in 1/90 inch
    std::int16_t aMargins[4] = {};  // "S": top, bottom, left, right, 600-dpi dots
};

struct Page {
    int nNumber = 0;  // 1-based
    PageSetup setup;
    std::size_t nRowBytesOffset = 0;
    std::uint16_t wRowBytes = 0;  // "w"
    bool bHasRowBytes = false;
    std::uint8_t bRowBitDepth = 0;  // "I" in effect when "w" came
    int nBitDepthCommands = 0;      // "I" commands in the body
    int nBitDepthChanges = 0;       // of them, ones that changed the byte after "w"
    bool bTailMarker = false;       // "t": the page's held-back tail follows
    std::size_t nTailOffset = 0;
    bool bHeldFormFeed = false;  // page ended with 0C 00
    std::size_t nEndOffset = 0;  // offset of the form feed
    std::vector<Step> aSteps;
};

struct Job {
    std::size_t nZeroBytes = 0;  // zero blocks of the preamble
    std::vector<Page> aPages;
};

// Parses a whole job. On an error `job` holds the pages parsed so far.
StreamError ParseStream(std::span<const std::uint8_t> stream, Job& job);

// Names for the setup values, for summaries.
std::string ResolutionName(const std::uint8_t r[2]);
std::string MediaName(std::uint8_t bMedia);
std::string PaperName(std::uint8_t bPaperCode, std::uint16_t wUserWidth);
std::string SourceName(std::uint8_t bSource);

}  // namespace qn::inkview
