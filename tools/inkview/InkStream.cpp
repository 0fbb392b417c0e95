// Strict parser of the printer command stream: preamble, page setups, page
// bodies (feeds, blocks, bit-depth and row-bytes commands, the held-tail
// marker), form feeds and the final reset. Row records are located, not yet
// decoded; the page decoder does that with the page's layout in hand.
#include "tools/inkview/InkStream.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/output/CommandBytes.h"
#include "family/FamilyLookups.h"

namespace qn::inkview {

namespace {

// Unit of the zero run that opens a job. ParsePreamble accepts whole multiples only: 512 zero
// bytes pass as two blocks, 300 are refused.
constexpr std::size_t kZeroBlockBytes = 256;
// Also works as the continuation mark: a feed command carrying exactly this value means that
// another feed command follows. A total of 40000 is therefore read from 32767 + 7233, and a total
// of exactly 32767 needs a second command with 0 to end it.
constexpr std::uint16_t kFeedContinued = 0x7FFF;  // a feed longer than this is split

// Pads with leading zeros up to `digits`, which is a minimum width: 0x5 gives "05", while 0x123
// still prints all three digits. The buffer holds the eight digits of a full 32-bit value with
// room to spare.
std::string Hex(std::uint32_t v, int digits = 2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// The two parameter bytes of a resolution command and the text shown for them. Only the pair
// identifies a row: 0x03 as first byte occurs with 0x03, 0x04 and 0x06 as second.
struct ResolutionRow {
    std::uint8_t h, v;
    const char* pszName;
};
// Serves both as the list of pairs that ParseSetup accepts and as the source of the texts in
// ResolutionName, so a row added here takes effect in both. The array size is written out and has
// to grow with it.
constexpr std::array<ResolutionRow, 9> kResolutions = {{
    {0x00, 0x00, "150 dpi (class 0x100)"},
    {0x11, 0x00, "150 dpi (0x102, 0x106)"},
    {0x02, 0x00, "150 dpi draft (0x103, 0x107)"},
    {0x02, 0x01, "300 dpi (0x201, 0x205)"},
    {0x02, 0x02, "600 dpi normal (0x300)"},
    {0x03, 0x03, "600 dpi fine (0x500)"},
    {0x04, 0x03, "600 dpi fine (0x505, 0x515)"},
    {0x03, 0x04, "600 dpi photo (0x600)"},
    {0x03, 0x06, "600 dpi highest (0x700)"},
}};

// The "N" 05 and "s" bytes the printer knows: those of the family table's
// media types and paper-size codes.
bool IsMediaByte(std::uint8_t bMedia) {
    if (bMedia == family::kDefaultMediaByte) return true;
    for (const family::MediaType& media : family::kMediaTypes)
        if (media.bMediaByte == bMedia) return true;
    return false;
}

bool IsPaperSizeByte(std::uint8_t bPaperCode) {
    for (const family::PaperCode& row : family::kPaperCodes)
        if (row.bSizeByte == bPaperCode) return true;
    return false;
}

}  // namespace

// Reads the stream front to back; every failure names its offset.
class StreamParser::Impl {
  public:
    explicit Impl(ByteSource& source) : m_src(source) {}

    StreamError ReadPreamble(Job& job);
    bool NextPage(Job& job, Page& page);
    const StreamError& Error() const { return m_err; }
    std::size_t Position() const { return m_pos; }

  private:
    ByteSource& m_src;
    std::size_t m_pos = 0;
    StreamError m_err;
    bool m_bEnded = false;  // the final reset, or an error, was met
    int m_nPages = 0;       // pages begun
    bool m_bCut = false;    // a cancel's form feed was met where a command was due

    // The source's bytes as last filled: the stream from m_nBase to m_nEnd.
    const std::uint8_t* m_pHeld = nullptr;
    std::size_t m_nBase = 0;
    std::size_t m_nEnd = 0;

    // Takes the source's bytes afresh: after a fill, and after the source
    // forgot bytes between two pages.
    void Refresh() {
        m_pHeld = m_src.Held().data();
        m_nBase = m_src.Base();
        m_nEnd = m_nBase + m_src.Held().size();
    }
    // Makes the bytes up to offset `end` readable.
    bool Fill(std::size_t end) {
        if (end <= m_nEnd) return true;
        const bool filled = m_src.Fill(end);
        Refresh();
        return filled;
    }
    // Makes n bytes from here readable.
    bool Have(std::size_t n) { return Fill(m_pos + n); }
    bool AtEnd() { return !Have(1); }
    // Bytes left from here to the end of the stream, once Have has failed.
    std::size_t Left() const { return m_nEnd > m_pos ? m_nEnd - m_pos : 0; }
    std::uint8_t At(std::size_t at) const { return m_pHeld[at - m_nBase]; }
    std::uint8_t Peek(std::size_t ahead = 0) const { return At(m_pos + ahead); }

    // Keeps only the first failure, so a later one cannot hide the original cause. Returning false
    // lets a parsing step record the error and leave in a single return statement.
    bool Fail(Fault f, std::size_t at, std::string msg) {
        if (!m_err) m_err = {f, at, std::move(msg)};
        return false;
    }
    bool Malformed(std::size_t at, std::string msg) {
        return Fail(Fault::kMalformed, at, std::move(msg));
    }

    // Makes sure n bytes of `what` starting here are present.
    bool Need(std::size_t n, const std::string& what) {
        if (Have(n)) return true;
        return Fail(Fault::kTruncated, m_pos,
                    "truncated stream: " + what + " at offset " + std::to_string(m_pos) +
                        " needs " + std::to_string(n) + " bytes, only " + std::to_string(Left()) +
                        " left");
    }
    std::uint16_t Le16(std::size_t at) const {
        return static_cast<std::uint16_t>(At(at) | (At(at + 1) << 8));
    }
    std::uint32_t Le32(std::size_t at) const {
        return static_cast<std::uint32_t>(Le16(at)) |
               (static_cast<std::uint32_t>(Le16(at + 2)) << 16);
    }

    // The stream's last bytes from `at` on are a form feed and the reset:
    // how a cancelled job ends, wherever the cancel came.
    bool AbortEndAt(std::size_t at) {
        if (!Fill(at + 3) || Fill(at + 4)) return false;
        return At(at) == kFormFeed[0] && At(at + 1) == kPrinterReset[0] &&
               At(at + 2) == kPrinterReset[1];
    }
    // A cancel ended the stream here, where the next command was due.
    bool CutHere() {
        if (!AbortEndAt(m_pos)) return false;
        m_bCut = true;
        return true;
    }
    // The job ends with the cancel met at m_pos, in page `nPage`.
    bool EndCancelled(Job& job, int nPage) {
        job.bCancelled = true;
        job.nCancelledPage = nPage;
        m_pos += 3;
        m_bEnded = true;
        return false;
    }

    bool Expect(std::span<const std::uint8_t> bytes, const std::string& what);
    bool ExpectLetter(std::uint8_t letter, std::size_t params, const std::string& what);
    bool ParseSetup(PageSetup& setup);
    bool ParseBody(Page& page);
    bool ParseBlock(Page& page, Block& block);
    bool ParseEndOfPage(Page& page);
};

bool StreamParser::Impl::Expect(std::span<const std::uint8_t> bytes, const std::string& what) {
    if (!Need(bytes.size(), what)) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (Peek(i) != bytes[i])
            return Malformed(m_pos + i, "expected " + what + " at offset " + std::to_string(m_pos) +
                                            ", found byte 0x" + Hex(Peek(i)) + " at offset " +
                                            std::to_string(m_pos + i));
    }
    m_pos += bytes.size();
    return true;
}

bool StreamParser::Impl::ExpectLetter(std::uint8_t letter, std::size_t params,
                                      const std::string& what) {
    if (CutHere()) return false;
    if (!Need(1, what)) return false;
    if (Peek() != letter)
        return Malformed(m_pos, "expected " + what + " at offset " + std::to_string(m_pos) +
                                    ", found byte 0x" + Hex(Peek()));
    return Need(1 + params, what);
}

StreamError StreamParser::Impl::ReadPreamble(Job& job) {
    Refresh();
    while (Have(1) && Peek() == 0x00) ++m_pos;
    job.nZeroBytes = m_pos;
    // Cancelled before its first page: a cancel may cut the preamble between
    // any two of its commands, every zero byte being one.
    if (AbortEndAt(m_pos)) {
        EndCancelled(job, 1);
        return m_err;
    }
    if (AtEnd()) {
        Need(1, "the job preamble after the zero blocks");
        return m_err;
    }
    if (m_pos == 0) {
        Malformed(0, "the stream does not begin with zero blocks (byte 0x" + Hex(Peek()) + ")");
        return m_err;
    }
    if (m_pos % kZeroBlockBytes != 0) {
        Malformed(m_pos, "the preamble holds " + std::to_string(m_pos) +
                             " zero bytes, not a whole number of 256-byte blocks");
        return m_err;
    }
    if (!Expect(kEnterSequence, "the enter sequence 1B 7C 01 00 09")) return m_err;
    if (AbortEndAt(m_pos)) {
        EndCancelled(job, 1);
        return m_err;
    }
    Expect(kPrinterReset, "the reset ESC @ of the preamble");
    return m_err;
}

bool StreamParser::Impl::ParseSetup(PageSetup& st) {
    st.nOffset = m_pos;
    if (!Expect(kEnterSequence, "the enter sequence of the page setup")) return false;

    if (!ExpectLetter(kCmdResolution, 2, "\"R\" (resolution)")) return false;
    st.aResolution[0] = Peek(1);
    st.aResolution[1] = Peek(2);
    if (std::none_of(kResolutions.begin(), kResolutions.end(), [&](const ResolutionRow& r) {
            return r.h == st.aResolution[0] && r.v == st.aResolution[1];
        }))
        return Malformed(m_pos, "unknown resolution command 52 " + Hex(st.aResolution[0]) + " " +
                                    Hex(st.aResolution[1]) + " at offset " + std::to_string(m_pos));
    m_pos += 3;

    if (!ExpectLetter(kCmdBitDepth, 1, "\"I\" (bit depth)")) return false;
    st.bBitDepth = Peek(1);
    if (st.bBitDepth != 0x00 && st.bBitDepth != 0x10 && st.bBitDepth != 0x30 &&
        st.bBitDepth != 0x31)
        return Malformed(m_pos, "unknown bit depth 49 " + Hex(st.bBitDepth) + " at offset " +
                                    std::to_string(m_pos));
    m_pos += 2;

    if (!ExpectLetter(kCmdCompression, 1, "\"M\" (compression)")) return false;
    st.bCompression = Peek(1);
    if (st.bCompression != 0x06)
        return Malformed(m_pos, "compression 4D " + Hex(st.bCompression) + " at offset " +
                                    std::to_string(m_pos) +
                                    ": only method 3 (4D 06) rows can be decoded");
    m_pos += 2;

    if (!ExpectLetter(kCmdDirection, 1, "\"D\" (print direction)")) return false;
    st.bDirection = Peek(1);
    if (st.bDirection != 0x00 && st.bDirection != 0xFF)
        return Malformed(m_pos, "unknown print direction 44 " + Hex(st.bDirection) + " at offset " +
                                    std::to_string(m_pos));
    m_pos += 2;

    if (!ExpectLetter(kCmdMediaInfo, 2, "\"N\" 04 (thickness)")) return false;
    if (Peek(1) != 0x04)
        return Malformed(m_pos + 1,
                         "expected \"N\" 04 (thickness) at offset " + std::to_string(m_pos));
    st.bThickness = Peek(2);
    if (st.bThickness > 3)
        return Malformed(m_pos, "unknown thickness 4E 04 " + Hex(st.bThickness) + " at offset " +
                                    std::to_string(m_pos));
    m_pos += 3;

    if (!ExpectLetter(kCmdMediaInfo, 2, "\"N\" 05 (media)")) return false;
    if (Peek(1) != 0x05)
        return Malformed(m_pos + 1, "expected \"N\" 05 (media) at offset " + std::to_string(m_pos));
    st.bMedia = Peek(2);
    if (!IsMediaByte(st.bMedia))
        return Malformed(
            m_pos, "unknown media 4E 05 " + Hex(st.bMedia) + " at offset " + std::to_string(m_pos));
    m_pos += 3;

    if (!ExpectLetter(kCmdPassLayout, 3, "\"P\" (pass layout)")) return false;
    if (Peek(1) != 0x80)
        return Malformed(m_pos + 1,
                         "expected \"P\" 80 (pass layout) at offset " + std::to_string(m_pos));
    st.bPassA = Peek(2);
    st.bPassB = Peek(3);
    m_pos += 4;

    if (!ExpectLetter(kCmdPaperSource, 1, "\"T\" (paper source)")) return false;
    st.bSource = Peek(1);
    if (st.bSource < 1 || st.bSource > 3)
        return Malformed(m_pos, "unknown paper source 54 " + Hex(st.bSource) + " at offset " +
                                    std::to_string(m_pos));
    m_pos += 2;

    if (!ExpectLetter(kCmdPaperSize, 1, "\"s\" (paper size)")) return false;
    st.bPaperCode = Peek(1);
    if (st.bPaperCode == 0xFF) {
        if (!Need(4, "\"s\" FF (user paper size)")) return false;
        st.wUserWidth = Le16(m_pos + 2);
        m_pos += 4;
    } else {
        if (!IsPaperSizeByte(st.bPaperCode))
            return Malformed(m_pos, "unknown paper size 73 " + Hex(st.bPaperCode) + " at offset " +
                                        std::to_string(m_pos));
        m_pos += 2;
    }

    if (!ExpectLetter(kCmdMargins, 8, "\"S\" (margins)")) return false;
    for (int i = 0; i < 4; ++i) st.aMargins[i] = static_cast<std::int16_t>(Le16(m_pos + 1 + 2 * i));
    m_pos += 9;

    if (CutHere()) return false;
    if (!Expect(kCloseSetupY, "\"Y\" 00 00 (end of the page setup)")) return false;
    if (CutHere()) return false;
    return Expect(kCloseSetupX, "\"X\" 00 00 (end of the page setup)");
}

bool StreamParser::Impl::ParseBlock(Page& page, Block& block) {
    block.nOffset = m_pos;
    m_pos += sizeof kBlockStart;
    if (!Expect(kRightSkip,
                "\"r\" 00 00 (right skip) of the block at offset " + std::to_string(block.nOffset)))
        return false;
    if (!Need(1, "\"L\" (block length)")) return false;
    if (Peek() != kCmdBlockLength)
        return Malformed(m_pos, "expected \"L\" (block length) at offset " + std::to_string(m_pos) +
                                    ", found byte 0x" + Hex(Peek()));
    if (!Need(5, "\"L\" (block length)")) return false;
    block.nLength = Le32(m_pos + 1);
    m_pos += 5;
    const std::size_t begin = m_pos;
    if (!Have(block.nLength))
        return Fail(Fault::kTruncated, m_pos,
                    "truncated stream: the block at offset " + std::to_string(block.nOffset) +
                        " of page " + std::to_string(page.nNumber) + " counts " +
                        std::to_string(block.nLength) + " bytes (\"L\"), only " +
                        std::to_string(Left()) + " left");
    const std::size_t end = begin + block.nLength;
    while (m_pos < end) {
        const std::uint8_t code = Peek();
        if (code == kBlankRow) {
            block.aRows.push_back({m_pos, 0, false});
            ++m_pos;
        } else if (code == kRowRecord) {
            if (end - m_pos < 3)
                return Malformed(m_pos, "the row record at offset " + std::to_string(m_pos) +
                                            " runs past the end of its block (\"L\" " +
                                            std::to_string(block.nLength) + " at offset " +
                                            std::to_string(begin - 5) + ")");
            const std::uint16_t n = Le16(m_pos + 1);
            if (end - m_pos - 3 < n)
                return Malformed(m_pos, "the row record at offset " + std::to_string(m_pos) + " (" +
                                            std::to_string(n) +
                                            " bytes) runs past the end of its block (\"L\" " +
                                            std::to_string(block.nLength) + " at offset " +
                                            std::to_string(begin - 5) + ")");
            if (n == 0)
                return Malformed(m_pos, "empty row record at offset " + std::to_string(m_pos));
            block.aRows.push_back({m_pos, n, true});
            m_pos += 3 + std::size_t{n};
        } else {
            return Malformed(m_pos, "unknown row code 0x" + Hex(code) + " at offset " +
                                        std::to_string(m_pos) + " inside the block at offset " +
                                        std::to_string(block.nOffset));
        }
    }
    return true;
}

// The form feed at m_pos, which ends the page.
bool StreamParser::Impl::ParseEndOfPage(Page& page) {
    const std::size_t at = m_pos;
    const std::string where = " of page " + std::to_string(page.nNumber);
    page.nEndOffset = at;
    ++m_pos;
    if (AbortEndAt(at)) {
        // The form feed before the job's final reset: the page's own, or a
        // cancel's that came between two of its commands. Where the page
        // could not have ended yet it is the cancel's.
        page.bEndsJob = true;
        page.bCut = !page.bHasRowBytes || page.bTailMarker;
        return true;
    }
    if (Have(1) && Peek() == 0x00) {
        // A form feed kept in the page buffer: either a tail that a "t"
        // announced, or the job's last tail right before ESC @.
        const bool lastTail =
            Have(3) && !Have(4) && Peek(1) == kPrinterReset[0] && Peek(2) == kPrinterReset[1];
        if (!page.bTailMarker && !lastTail)
            return Malformed(at, "held form feed 0C 00 at offset " + std::to_string(at) + where +
                                     " outside a held-back page tail");
        page.bHeldFormFeed = true;
        ++m_pos;
    } else if (page.bTailMarker) {
        return Malformed(
            at, "page " + std::to_string(page.nNumber) + " has a held tail (\"t\" at offset " +
                    std::to_string(page.nTailOffset) + ") but ends with a plain form feed");
    }
    if (!page.bHasRowBytes)
        return Malformed(
            at, "page " + std::to_string(page.nNumber) + " ends without a row-bytes command \"w\"");
    if (Have(1) && Peek() == kTailMarker[0]) {
        // An empty held tail: the page never reached its hold-back position,
        // so its form feed went out directly.
        if (page.bTailMarker || page.bHeldFormFeed)
            return Malformed(m_pos, "held-tail marker \"t\" at offset " + std::to_string(m_pos) +
                                        " after page " + std::to_string(page.nNumber) +
                                        ", whose tail was already written");
        page.bTailMarker = true;
        page.nTailOffset = m_pos;
        ++m_pos;
    }
    return true;
}

bool StreamParser::Impl::ParseBody(Page& page) {
    const std::string where = " of page " + std::to_string(page.nNumber);
    page.bRowBitDepth = page.setup.bBitDepth;
    bool stepOpen = false;  // the last step has its feed but no block yet
    int unpaired = -1;      // the last "I" not counted to a band yet
    for (;;) {
        if (AtEnd())
            return Fail(Fault::kTruncated, m_pos,
                        "truncated stream: it ends inside page " + std::to_string(page.nNumber) +
                            " (no form feed) at offset " + std::to_string(m_pos));
        const std::size_t at = m_pos;
        const std::uint8_t c = Peek();
        if (c == kCmdBitDepth) {
            if (!Need(2, "\"I\" (bit depth)")) return false;
            const std::uint8_t b = Peek(1);
            if (b != 0x00 && b != 0x10 && b != 0x30 && b != 0x31)
                return Malformed(
                    at, "unknown bit depth 49 " + Hex(b) + " at offset " + std::to_string(at));
            ++page.nBitDepthCommands;
            // Two "I" of one band differ; the fewest bands the commands can
            // come from pair each with the next where they differ.
            if (unpaired >= 0) ++page.nBandsAtLeast;
            unpaired = unpaired >= 0 && unpaired != b ? -1 : b;
            stepOpen = false;  // a block follows its feed directly
            if (page.bHasRowBytes && b != page.bRowBitDepth) ++page.nBitDepthChanges;
            if (!page.bHasRowBytes) page.bRowBitDepth = b;
            m_pos += 2;
        } else if (c == kCmdRowBytes) {
            if (!Need(3, "\"w\" (row bytes)")) return false;
            if (page.bHasRowBytes)
                return Malformed(at, "second row-bytes command \"w\" at offset " +
                                         std::to_string(at) + where + " (the first is at offset " +
                                         std::to_string(page.nRowBytesOffset) + ")");
            if (!page.aSteps.empty())
                return Malformed(at, "row-bytes command \"w\" at offset " + std::to_string(at) +
                                         where + " comes after the first paper feed");
            page.bHasRowBytes = true;
            page.nRowBytesOffset = at;
            page.wRowBytes = Le16(at + 1);
            if (page.wRowBytes == 0)
                return Malformed(at,
                                 "row-bytes command \"w\" 00 00 at offset " + std::to_string(at));
            m_pos += 3;
        } else if (c == kCmdFeed) {
            if (!page.bHasRowBytes)
                return Malformed(at, "paper feed at offset " + std::to_string(at) + where +
                                         " before the row-bytes command \"w\"");
            Step step;
            step.nOffset = at;
            for (;;) {
                if (!Need(3, "\"F\" (paper feed)")) return false;
                if (Peek() != kCmdFeed)
                    return Malformed(m_pos, "expected the rest of the paper feed at offset " +
                                                std::to_string(m_pos) +
                                                " (\"F\" FF 7F continues a feed), found byte 0x" +
                                                Hex(Peek()));
                const std::uint16_t v = Le16(m_pos + 1);
                step.nFeed += v;
                m_pos += 3;
                if (v != kFeedContinued) break;
            }
            page.aSteps.push_back(step);
            stepOpen = true;
        } else if (c == kBlockStart[0]) {
            if (!Need(2, "block start 69 E1")) return false;
            if (Peek(1) != kBlockStart[1])
                return Malformed(
                    at, "unknown command 69 " + Hex(Peek(1)) + " at offset " + std::to_string(at));
            if (!stepOpen)
                return Malformed(at, "block at offset " + std::to_string(at) + where +
                                         " without a paper feed before it");
            Step& step = page.aSteps.back();
            step.bHasBlock = true;
            stepOpen = false;
            if (!ParseBlock(page, step.block)) return false;
        } else if (c == kTailMarker[0]) {
            if (page.bTailMarker)
                return Malformed(
                    at, "second held-tail marker \"t\" at offset " + std::to_string(at) + where);
            page.bTailMarker = true;
            page.nTailOffset = at;
            stepOpen = false;
            ++m_pos;
        } else if (c == kFormFeed[0]) {
            if (unpaired >= 0) ++page.nBandsAtLeast;
            return ParseEndOfPage(page);
        } else {
            return Malformed(at, "unknown command byte 0x" + Hex(c) + " at offset " +
                                     std::to_string(at) + where);
        }
    }
}

bool StreamParser::Impl::NextPage(Job& job, Page& page) {
    if (m_bEnded || m_err) return false;
    Refresh();
    const int number = m_nPages + 1;
    page = Page{};
    if (AtEnd()) {
        Need(2, "the end-of-job reset ESC @");
        return false;
    }
    if (Peek() == kPrinterReset[0] && Have(2) && Peek(1) == kPrinterReset[1]) {
        m_pos += 2;
        m_bEnded = true;
        if (!AtEnd())
            Malformed(m_pos, std::to_string(Left()) +
                                 " bytes after the end-of-job reset at offset " +
                                 std::to_string(m_pos - 2));
        return false;
    }
    // Cancelled after a page whose own form feed went out: a printer that
    // feeds a sheet on every form feed is given an empty one.
    if (AbortEndAt(m_pos)) return EndCancelled(job, number);
    if (Peek() != kEnterSequence[0]) {
        Malformed(m_pos, "unexpected byte 0x" + Hex(Peek()) + " at offset " +
                             std::to_string(m_pos) +
                             ": expected a page setup or the end-of-job reset ESC @");
        return false;
    }
    page.nNumber = number;
    page.nStartOffset = m_pos;
    ++m_nPages;
    if (!ParseSetup(page.setup)) {
        // A page whose setup a cancel cut short prints nothing: it is not
        // listed, the cancel names it.
        if (m_bCut && !m_err) return EndCancelled(job, number);
        return false;
    }
    if (!ParseBody(page)) return false;
    if (page.bCut) {
        job.bCancelled = true;
        job.nCancelledPage = number;
    }
    return true;
}

StreamParser::StreamParser(ByteSource& source) : m_impl(std::make_unique<Impl>(source)) {}
StreamParser::~StreamParser() = default;

StreamError StreamParser::ReadPreamble(Job& job) {
    return m_impl->ReadPreamble(job);
}

bool StreamParser::NextPage(Job& job, Page& page) {
    return m_impl->NextPage(job, page);
}

const StreamError& StreamParser::Error() const {
    return m_impl->Error();
}

std::size_t StreamParser::Position() const {
    return m_impl->Position();
}

StreamError ParseStream(std::span<const std::uint8_t> stream, Job& job) {
    job = Job{};
    MemorySource source(stream);
    StreamParser parser(source);
    if (StreamError err = parser.ReadPreamble(job)) return err;
    if (job.bCancelled) return {};
    Page page;
    while (parser.NextPage(job, page)) job.aPages.push_back(std::move(page));
    // A page the parser stopped inside is kept too, as far as it got.
    if (parser.Error() && page.nNumber != 0) job.aPages.push_back(std::move(page));
    return parser.Error();
}

// Reads two bytes from r. A pair outside the table gives just the hex bytes; ParseSetup refuses
// such a pair but has stored it by then, so a failed page can carry one.
std::string ResolutionName(const std::uint8_t r[2]) {
    for (const ResolutionRow& row : kResolutions)
        if (row.h == r[0] && row.v == r[1])
            return "52 " + Hex(r[0]) + " " + Hex(r[1]) + ", " + row.pszName;
    return "52 " + Hex(r[0]) + " " + Hex(r[1]);
}

std::string MediaName(std::uint8_t bMedia) {
    // The Media value of the first offered media type with the byte, else the
    // code of the first media type with it.
    const family::MediaType* first = nullptr;
    for (const family::MediaType& media : family::kMediaTypes) {
        if (media.bMediaByte != bMedia) continue;
        if (family::IsOffered(media)) return media.pszName;
        if (first == nullptr) first = &media;
    }
    if (first != nullptr) return "media type " + std::to_string(first->nTypeCode);
    return "media 0x" + Hex(bMedia);
}

std::string PaperName(std::uint8_t bPaperCode, std::uint16_t wUserWidth) {
    if (bPaperCode == 0xFF) return "user size, width " + std::to_string(wUserWidth) + "/90 inch";
    // The first paper of the first code with the byte; with its code when its
    // name finds another paper of the printer's size search.
    for (const family::PaperCode& row : family::kPaperCodes) {
        if (row.bSizeByte != bPaperCode) continue;
        const family::Paper* paper = family::FirstPaperWithCode(row.wCode);
        if (paper == nullptr) continue;
        if (family::FindPaperByName(paper->pszName) == paper) return paper->pszName;
        return std::string(paper->pszName) + " (code " + std::to_string(row.wCode) + ")";
    }
    return "paper code 0x" + Hex(bPaperCode);
}

// Of the values ParseSetup accepts, 3 is the one that reaches the default; any other value apart
// from 1 and 2 gets the same text.
std::string SourceName(std::uint8_t bSource) {
    switch (bSource) {
        case 1:
            return "tray 1";
        case 2:
            return "tray 2";
        default:
            return "automatic";
    }
}

}  // namespace qn::inkview
