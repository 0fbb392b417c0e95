// The printer command stream as inkview sees it: the job's pages with their
// setup commands and the paper-feed steps and raster blocks of their bodies.
// The parser places every byte or reports where it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    int nNumber = 0;               // 1-based
    std::size_t nStartOffset = 0;  // first byte of the page setup
    PageSetup setup;
    std::size_t nRowBytesOffset = 0;
    std::uint16_t wRowBytes = 0;  // "w"
    bool bHasRowBytes = false;
    std::uint8_t bRowBitDepth = 0;  // "I" in effect when "w" came
    int nBitDepthCommands = 0;      // "I" commands in the body
    int nBitDepthChanges = 0;       // of them, ones that changed the byte after "w"
    // Bands the page has begun, at least: every band of 512 source lines
    // sends "I", and within a band one more comes only as a change.
    int nBandsAtLeast = 0;
    bool bTailMarker = false;  // "t": the page's held-back tail follows
    std::size_t nTailOffset = 0;
    bool bHeldFormFeed = false;  // page ended with 0C 00
    std::size_t nEndOffset = 0;  // offset of the form feed
    // The page's plain form feed is the one before the job's final reset:
    // the page's own end, or the form feed of a cancel that came between two
    // of its commands. Only the pass layout tells (DecodePage).
    bool bEndsJob = false;
    // A cancel ended the page: its form feed came before it could end
    // (before "w", or inside a held-back tail).
    bool bCut = false;
    std::vector<Step> aSteps;
};

struct Job {
    std::size_t nZeroBytes = 0;  // zero blocks of the preamble
    std::vector<Page> aPages;
    // The stream ends with a cancel's form feed and reset where no page can
    // end: in the preamble, in a page setup, or inside a page (bCut). The
    // decoder may find the last page cut too (DecodedPage::bCut).
    bool bCancelled = false;
    int nCancelledPage = 0;  // the page the cancel came in (1-based)
};

// Where a parser gets the stream's bytes: all in memory, or read a piece at
// a time, so that only the page being decoded is held.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Makes the bytes up to offset `end` (exclusive) readable; false when
    // the stream ends before (all of it is then held).
    virtual bool Fill(std::size_t end) = 0;
    // The bytes held: the stream from offset Base() on.
    virtual std::span<const std::uint8_t> Held() const = 0;
    virtual std::size_t Base() const = 0;
    // The bytes before `offset` are not needed any more (called between
    // two pages of a parser's reading).
    virtual void Forget(std::size_t /*offset*/) {}
};

// A stream held in memory as a whole.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool Fill(std::size_t end) override { return end <= m_bytes.size(); }
    std::span<const std::uint8_t> Held() const override { return m_bytes; }
    std::size_t Base() const override { return 0; }

  private:
    std::span<const std::uint8_t> m_bytes;
};

// Reads a job page by page: the preamble, then one page per call.
class StreamParser {
  public:
    explicit StreamParser(ByteSource& source);
    ~StreamParser();
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;

    // The preamble; fills nZeroBytes (and the cancel fields when the job
    // was cancelled before its first page).
    StreamError ReadPreamble(Job& job);
    // The next page into `page`: true for a page, false at the end of the
    // job (see Error()). A cancel met on the way is recorded in `job`.
    bool NextPage(Job& job, Page& page);
    // Why NextPage returned false: no error at the end of a sound job.
    const StreamError& Error() const;
    // Offset of the first byte not parsed yet.
    std::size_t Position() const;

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Parses a whole job. On an error `job` holds the pages parsed so far.
StreamError ParseStream(std::span<const std::uint8_t> stream, Job& job);

// Names for the setup values, for summaries.
std::string ResolutionName(const std::uint8_t r[2]);
std::string MediaName(std::uint8_t bMedia);
std::string PaperName(std::uint8_t bPaperCode, std::uint16_t wUserWidth);
std::string SourceName(std::uint8_t bSource);

}  // namespace qn::inkview
