// Page decoding: the routers' bookkeeping replayed over the page's pass
// layout. Every router call is numbered; replaying the schedules tells, for
// every row of every store, which call and ink filled it, so a block's rows
// map back to page lines without guessing. The page end of the envelope
// methods shortens the last feeds and shifts the rows of those blocks; the
// number of rows routed in the last step is then recovered from the feeds.
#include "tools/inkview/PageDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>

#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/ModeTables.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowDecoder.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintModeTraits.h"
#include "family/FamilyLookups.h"

namespace qn::inkview {

namespace {

// Paper travel of one block row at page end, 1/24000 inch.
constexpr std::uint32_t kNozzlePitch = kFeedPerDraftLine;
constexpr int kBlackInk = 3;
// Longest page decoded: 40 inches of paper at 1200 lines per inch, the
// finest line pitch. Each step of a stream costs only three bytes, so the
// bound keeps a stream of bare feeds from asking for gigabytes of planes.
constexpr std::int64_t kMaxPageLines = 48000;
// Longer stores count as holding data whatever they hold.
constexpr std::uint32_t kBlankBlockLimit = kMaxBlockInkRows;

std::string Hex(std::uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// A byte as the stream dumps show it: two hex digits.
std::string Byte(std::uint8_t v) {
    return Hex(v, 2).substr(2);
}

StreamError LayoutError(std::size_t at, std::string msg) {
    return {Fault::kLayout, at, std::move(msg)};
}

// Print-mode code that the "R" bytes stand for (the code the job setup
// produces where several share the bytes).
std::uint16_t ModeFromResolution(const std::uint8_t r[2]) {
    struct Row {
        std::uint8_t h, v;
        std::uint16_t wMode;
    };
    static constexpr Row kRows[] = {{0x00, 0x00, 0x100}, {0x11, 0x00, 0x102}, {0x02, 0x00, 0x107},
                                    {0x02, 0x01, 0x205}, {0x02, 0x02, 0x300}, {0x03, 0x03, 0x500},
                                    {0x04, 0x03, 0x505}, {0x03, 0x04, 0x600}, {0x03, 0x06, 0x700}};
    for (const Row& row : kRows)
        if (row.h == r[0] && row.v == r[1]) return row.wMode;
    return 0x300;
}

std::uint16_t InkBitsFromBitDepth(std::uint8_t b) {
    switch (b) {
        case 0x00:
            return 0x1000;
        case 0x30:
            return 0x3000;
        case 0x31:
            return 0x2000;
        default:
            return 0x0000;
    }
}

// The amounts of the three dot levels as the error-diffusion mode table gives
// them for the page: its row is found by the print mode, with the step the
// media of "N" 05 and the paper of "s" add to it, as the halftoner finds it.
std::array<int, 3> DotAmounts(std::uint16_t wPrintMode, const PageSetup& setup) {
    EngineContext ctx{};
    ctx.wPrintMode = wPrintMode;
    for (const family::MediaType& media : family::kMediaTypes)
        if (media.bMediaByte == setup.bMedia) {
            ctx.nMediaType = media.nTypeCode;
            break;
        }
    ctx.wPaperSize = static_cast<std::int16_t>(kUserPaperSize);
    for (const family::PaperCode& paper : family::kPaperCodes)
        if (paper.bSizeByte == setup.bPaperCode) {
            ctx.wPaperSize = static_cast<std::int16_t>(paper.wCode);
            break;
        }
    const DiffusionModeRow* row = FindDiffusionRow(DiffusionKey(&ctx));
    if (row == nullptr) {
        // As the halftoner: a media step without a row of its own prints
        // with the row of the plain key.
        EngineContext plain{};
        plain.wPrintMode = wPrintMode;
        plain.nMediaType = -1;
        row = FindDiffusionRow(DiffusionKey(&plain));
    }
    if (row == nullptr) return {kFullCellAmount, kFullCellAmount, kFullCellAmount};
    const LevelSet& levels = row->aLevel[0];  // the same for every ink
    return {levels[5], levels[4], levels[3]};
}

int TableRowOf(const RasterMethod& row) {
    return static_cast<int>(&row - RasterMethodTable.data()) + 1;
}

// Which router call and ink filled a row of a store.
struct Owner {
    std::int32_t nCall = -1;
    std::uint8_t nInk = 0;
};

struct StoreState {
    std::uint16_t wLines = 0;    // the routers' row count (lead blanks included)
    std::uint32_t nEntries = 0;  // rows appended so far, lead blanks included
    std::vector<Owner> aRows;
};

// The routers' bookkeeping for one page: positions only, no row contents.
class Replay {
  public:
    explicit Replay(const PageLayout& layout)
        : m_rm(layout.pRow),
          m_bFour(layout.bFourInks),
          m_nRowsPerBlock(m_rm->bBlockRows * (layout.bFourInks ? 4 : 1)),
          m_aStores(m_rm->wSteps) {
        for (StoreState& s : m_aStores)
            s.aRows.assign(static_cast<std::size_t>(m_nRowsPerBlock), Owner{});
    }

    int RowsPerBlock() const { return m_nRowsPerBlock; }
    std::int32_t Calls() const { return m_nCalls; }
    const StoreState& Store(unsigned i) const { return m_aStores[i]; }

    // One router call at step k, row j of the step.
    bool Route(unsigned k, unsigned j, std::string& err) {
        const std::int32_t call = m_nCalls++;
        if (m_rm->wScheduleCount == 0) {
            StoreState& st = m_aStores[0];
            const int inks = m_bFour ? 4 : 1;
            for (int i = 0; i < inks; ++i)
                if (!Put(st, call, static_cast<std::uint8_t>(m_bFour ? i : kBlackInk), err))
                    return false;
            st.wLines = static_cast<std::uint16_t>(st.wLines + inks);
            return true;
        }
        const unsigned n = m_rm->wSteps;
        const unsigned s = m_rm->wScheduleCount;
        const ScheduleEntry& e = m_rm->pSchedules[k % s][j];
        const unsigned base = s * (k / s);
        StoreState& black = m_aStores[(e.nBlackStore + base) % n];
        if (m_bFour) {
            StoreState& color = m_aStores[(e.nColorStore + base) % n];
            if (!Gap(color, 4u * e.nColorRow, err) || !Gap(black, 4u * e.nBlackRow + 3u, err))
                return false;
            for (std::uint8_t ink = 0; ink < 3; ++ink)
                if (!Put(color, call, ink, err)) return false;
            if (!Put(black, call, kBlackInk, err)) return false;
            color.wLines = static_cast<std::uint16_t>(color.wLines + 3);
        } else {
            if (!Gap(black, e.nBlackRow, err) || !Put(black, call, kBlackInk, err)) return false;
        }
        black.wLines = static_cast<std::uint16_t>(black.wLines + 1);
        return true;
    }

    void Reset(unsigned i) {
        StoreState& st = m_aStores[i];
        st.wLines = 0;
        st.nEntries = 0;
        std::fill(st.aRows.begin(), st.aRows.end(), Owner{});
    }

  private:
    const RasterMethod* m_rm;
    bool m_bFour;
    int m_nRowsPerBlock;
    std::vector<StoreState> m_aStores;
    std::int32_t m_nCalls = 0;

    bool Gap(StoreState& st, unsigned target, std::string& err) {
        if (target == st.wLines) return true;
        if (target < st.wLines) {
            err = "the pass layout sends a row back to row " + std::to_string(target) +
                  " of a store already at row " + std::to_string(st.wLines);
            return false;
        }
        st.nEntries += target - st.wLines;
        st.wLines = static_cast<std::uint16_t>(target);
        return true;
    }
    bool Put(StoreState& st, std::int32_t call, std::uint8_t ink, std::string& err) {
        if (st.nEntries >= st.aRows.size()) {
            err = "the pass layout fills a store beyond its " + std::to_string(st.aRows.size()) +
                  " rows";
            return false;
        }
        st.aRows[st.nEntries++] = {call, ink};
        return true;
    }
};

// How a stored block appears in the stream.
struct Emission {
    unsigned nStore = 0;
    std::uint32_t nFeed = 0;   // expected paper feed before it
    std::uint32_t nShift = 0;  // rows moved towards the end of the block (page end)
    std::uint32_t nRows = 0;   // rows of the block: lead + content + trail
};

Emission PlainEmission(const Replay& replay, unsigned store, std::uint32_t feed) {
    const StoreState& st = replay.Store(store);
    const auto trail = static_cast<std::uint16_t>(replay.RowsPerBlock() - st.wLines);
    return {store, feed, 0, st.nEntries + trail};
}

// Per-page decoding work.
class PageWork {
  public:
    PageWork(std::span<const std::uint8_t> held, std::size_t nBase, const Page& page,
             const DecodeOptions& options, DecodedPage& out)
        : m_stream(held),
          m_nBase(nBase),
          m_page(page),
          m_opt(options),
          m_out(out),
          m_layout(out.layout) {}

    // Decodes the page; with bCut as a page a cancel cut short, whose steps
    // are all steps of the layout.
    StreamError Run(bool bCut);

  private:
    std::span<const std::uint8_t> m_stream;  // the stream from offset m_nBase on
    std::size_t m_nBase = 0;
    const Page& m_page;
    const DecodeOptions& m_opt;
    DecodedPage& m_out;
    const PageLayout& m_layout;
    std::vector<std::uint8_t> m_row;
    std::vector<std::uint8_t> m_mirror;
    std::vector<std::vector<std::uint8_t>> m_aMasks;  // per sub-pass
    RowOutput m_work{};

    std::string Where(std::size_t step) const {
        return "step " + std::to_string(step + 1) + " of page " + std::to_string(m_page.nNumber) +
               " (offset " + std::to_string(m_page.aSteps[step].nOffset) + ")";
    }
    void PrepareMasks();
    StreamError CheckStep(std::size_t t, const Emission& e) const;
    StreamError CheckOwners(std::size_t t, const Replay& replay, const Emission& e) const;
    StreamError PlaceBlock(std::size_t t, const Replay& replay, const Emission& e);
    StreamError PlaceRow(const RowCode& code, Owner owner);
    StreamError EmitPlainPageEnd(Replay& replay, std::size_t firstStep);
    StreamError EmitFinalPageEnd(const Replay& routed, std::size_t firstStep, unsigned count);
    void CountDots();
    void CheckHeadPosition(std::size_t t, std::size_t row, Owner owner);
    std::vector<std::uint64_t> m_aPaperAfter;  // paper position after each step's feed
};

// Where the head puts a block row: the paper has moved by the feeds so far,
// and block row i sits i nozzle pitches further down. For every ink row the
// line it was routed from, less that position, must be the same all over
// the page (one value for the colour nozzles, one for black), whatever the
// layout's tables say.
void PageWork::CheckHeadPosition(std::size_t t, std::size_t row, Owner owner) {
    const int sub = m_layout.nSubPasses;
    const std::int64_t nozzle = static_cast<std::int64_t>(row / (m_layout.bFourInks ? 4 : 1));
    const std::int64_t offset = std::int64_t{owner.nCall} * m_layout.pRow->wFeedUnit -
                                static_cast<std::int64_t>(m_aPaperAfter[t]) - nozzle * kNozzlePitch;
    PageStats& st = m_out.stats;
    const std::size_t group = owner.nInk == kBlackInk ? 1 : 0;
    if (!st.aHeadOffsetKnown[group]) {
        st.aHeadOffsetKnown[group] = true;
        st.aHeadOffset[group] = offset;
    } else if (offset != st.aHeadOffset[group] && st.nHeadMisplaced++ == 0) {
        st.sFirstMisplaced = std::string("the ") + kInkNames[owner.nInk] + " row of line " +
                             std::to_string(owner.nCall / sub) + " in row " + std::to_string(row) +
                             " of the block of " + Where(t) + " prints " +
                             std::to_string(offset - st.aHeadOffset[group]) +
                             "/24000 inch from where the head puts the other rows";
    }
}

void PageWork::PrepareMasks() {
    if (m_layout.nSubPasses <= 1) return;
    const std::vector<std::uint8_t> ones(m_row.size(), 0xFF);
    RowOutput out{};
    out.wMode = m_layout.wPrintMode;
    for (int p = 0; p < m_layout.nSubPasses; ++p) {
        std::vector<std::uint8_t> mask(m_row.size());
        out.bSubPass = static_cast<std::uint8_t>(p);
        out.pFillBuf = mask.data();
        MaskPassPixels(&out, ones.data(), static_cast<std::uint16_t>(ones.size()),
                       static_cast<std::uint16_t>(m_layout.wPrintMode & 0xF00));
        m_aMasks.push_back(std::move(mask));
    }
    // The masks select pixels of the row as sent; a row read right to left
    // holds them in the other order.
    const int bits = m_layout.bTwoBits ? 2 : 1;
    const int width = static_cast<int>(m_row.size()) * 8 / bits;
    m_out.aPixelSubPass.assign(static_cast<std::size_t>(width), 0);
    for (int x = 0; x < width; ++x) {
        const int sent = m_opt.bUnmirror ? width - 1 - x : x;
        const int shift = 8 - bits - (sent * bits) % 8;
        for (int p = 0; p < m_layout.nSubPasses; ++p)
            if ((m_aMasks[static_cast<std::size_t>(p)][static_cast<std::size_t>(sent * bits / 8)] >>
                 shift) &
                1)
                m_out.aPixelSubPass[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(p);
    }
}

StreamError PageWork::CheckStep(std::size_t t, const Emission& e) const {
    const Step& step = m_page.aSteps[t];
    if (step.nFeed != e.nFeed)
        return LayoutError(step.nOffset, Where(t) + ": paper feed " + std::to_string(step.nFeed) +
                                             ", the pass layout gives " + std::to_string(e.nFeed));
    if (step.bHasBlock && step.block.aRows.size() != e.nRows)
        return LayoutError(step.block.nOffset, "the block of " + Where(t) + " holds " +
                                                   std::to_string(step.block.aRows.size()) +
                                                   " rows, the pass layout " +
                                                   std::to_string(e.nRows));
    return {};
}

StreamError PageWork::CheckOwners(std::size_t t, const Replay& replay, const Emission& e) const {
    const Step& step = m_page.aSteps[t];
    if (!step.bHasBlock) return {};
    const StoreState& st = replay.Store(e.nStore);
    for (std::size_t i = 0; i < step.block.aRows.size(); ++i) {
        const RowCode& code = step.block.aRows[i];
        if (!code.bRecord) continue;
        const std::size_t at = i - e.nShift;
        if (i < e.nShift || at >= st.nEntries || st.aRows[at].nCall < 0)
            return LayoutError(code.nOffset,
                               "the row record at offset " + std::to_string(code.nOffset) +
                                   " (row " + std::to_string(i) + " of the block of " + Where(t) +
                                   ") lies where the pass layout puts no ink row");
    }
    return {};
}

StreamError PageWork::PlaceRow(const RowCode& code, Owner owner) {
    const auto src = m_stream.subspan(code.nOffset - m_nBase + 3, code.wLength);
    const RowDecodeResult res = DecodeRowExact(src, m_row);
    if (res.status != RowDecodeStatus::kOk) {
        std::string what = RowDecodeStatusName(res.status);
        if (res.status == RowDecodeStatus::kShortRow)
            what = "decodes to " + std::to_string(res.nWritten) + " bytes";
        else if (res.status == RowDecodeStatus::kTrailingBytes ||
                 res.status == RowDecodeStatus::kOverrun)
            what = "decodes to more than " + std::to_string(m_row.size()) + " bytes";
        return {Fault::kMalformed, code.nOffset + 3 + res.nConsumed,
                "the row record at offset " + std::to_string(code.nOffset) + " " + what +
                    (res.status == RowDecodeStatus::kMalformed ||
                             res.status == RowDecodeStatus::kTruncated
                         ? " at offset " + std::to_string(code.nOffset + 3 + res.nConsumed)
                         : ", the page's rows have " + std::to_string(m_row.size()) +
                               " bytes (\"w\")")};
    }
    const auto len = static_cast<std::uint16_t>(m_row.size());
    MirrorRow(&m_work, m_row.data(), len);
    std::copy_n(m_work.aMirrorRow.begin(), len, m_mirror.begin());
    const std::uint8_t* row = m_opt.bUnmirror ? m_mirror.data() : m_row.data();

    // The sub-pass masks select pixels of the unmirrored row, so they also
    // tell whether the page was printed mirrored.
    const int sub = m_layout.nSubPasses;
    if (sub > 1) {
        const std::vector<std::uint8_t>& mask =
            m_aMasks[static_cast<std::size_t>(owner.nCall % sub)];
        for (std::size_t i = 0; i < m_row.size(); ++i) {
            m_out.stats.nMaskStrays += static_cast<unsigned>(
                std::popcount(static_cast<unsigned>(m_row[i] & ~mask[i] & 0xFF)));
            m_out.stats.nMaskStraysMirrored += static_cast<unsigned>(
                std::popcount(static_cast<unsigned>(m_mirror[i] & ~mask[i] & 0xFF)));
        }
    }
    const int line = owner.nCall / sub;
    PageImage& img = m_out.image;
    std::uint8_t* dst =
        img.aPlane[owner.nInk].data() + static_cast<std::size_t>(line) * m_row.size();
    for (std::size_t i = 0; i < m_row.size(); ++i) dst[i] |= row[i];
    ++m_out.stats.nInkRows;
    return {};
}

StreamError PageWork::PlaceBlock(std::size_t t, const Replay& replay, const Emission& e) {
    if (StreamError err = CheckStep(t, e)) return err;
    if (StreamError err = CheckOwners(t, replay, e)) return err;
    const Step& step = m_page.aSteps[t];
    if (!step.bHasBlock) return {};
    ++m_out.stats.nBlocks;
    const StoreState& st = replay.Store(e.nStore);
    bool anyInk = false;
    for (std::size_t i = 0; i < step.block.aRows.size(); ++i) {
        const RowCode& code = step.block.aRows[i];
        if (!code.bRecord) continue;
        anyInk = true;
        const Owner owner = st.aRows[i - e.nShift];
        if (StreamError err = PlaceRow(code, owner)) return err;
        CheckHeadPosition(t, i, owner);
    }
    if (!anyInk && step.block.nLength <= kBlankBlockLimit)
        m_out.aWarnings.push_back("the block of " + Where(t) + " holds only blank rows");
    return {};
}

// Page end of the layouts without shifted blocks: the remaining steps go out
// as usual, with nothing routed after the last (partial) step.
StreamError PageWork::EmitPlainPageEnd(Replay& replay, std::size_t firstStep) {
    const RasterMethod& rm = *m_layout.pRow;
    const unsigned n = rm.wSteps;
    for (unsigned s = 0; s < n; ++s) {
        const unsigned k = static_cast<unsigned>((firstStep + s) % n);
        const Emission e =
            PlainEmission(replay, rm.pStoreOrder[k], std::uint32_t{rm.pFeedRows[k]} * rm.wFeedUnit);
        if (StreamError err = PlaceBlock(firstStep + s, replay, e)) return err;
        replay.Reset(e.nStore);
    }
    return {};
}

// Page end of the envelope methods: each remaining block is moved up against
// the end of the head by the rows it misses, and the feed before it shrinks
// by as much. The feeds tell how many rows the last step had routed. Of a
// page end that a cancel cut short only the first `count` blocks are there.
StreamError PageWork::EmitFinalPageEnd(const Replay& routed, std::size_t firstStep,
                                       unsigned count) {
    const RasterMethod& rm = *m_layout.pRow;
    const unsigned n = rm.wSteps;
    const unsigned k = static_cast<unsigned>(firstStep % n);
    const bool four = m_layout.bFourInks;

    // The blocks as EmitFinalBlocks sends them after `replay`.
    const auto planFor = [&](const Replay& replay) {
        std::vector<Emission> plan;
        std::uint32_t m = 0;
        for (unsigned s = 0; s < n; ++s) {
            const unsigned store = (rm.pStoreOrder[k] + rm.pFinalOrder[s]) % n;
            const StoreState& st = replay.Store(store);
            const std::uint32_t missing =
                four ? static_cast<std::uint16_t>(4 * rm.bBlockRows - st.wLines) / 4u
                     : static_cast<std::uint16_t>(rm.bBlockRows - st.wLines);
            std::uint32_t feed =
                std::uint32_t{rm.pFeedRows[(k + rm.pFinalOrder[s]) % n]} * rm.wFeedUnit;
            if (missing * kNozzlePitch <= feed) {
                m = missing;
                feed -= kNozzlePitch * missing;
            }
            const std::uint32_t shift = four ? 4 * m : m;
            const auto trail = static_cast<std::uint16_t>(four ? (rm.bBlockRows - m) * 4 - st.wLines
                                                               : rm.bBlockRows - m - st.wLines);
            plan.push_back({store, feed, shift, shift + st.nEntries + trail});
        }
        return plan;
    };
    const auto fits = [&](const Replay& replay, const std::vector<Emission>& plan) {
        StreamError fit;
        for (unsigned s = 0; s < count && !fit; ++s) fit = CheckStep(firstStep + s, plan[s]);
        for (unsigned s = 0; s < count && !fit; ++s)
            fit = CheckOwners(firstStep + s, replay, plan[s]);
        return fit;
    };

    // Try every row count of the last step; the largest that fits wins.
    Replay replay = routed;
    Replay best = routed;
    bool found = false;
    StreamError lastFailure;
    std::string err;
    for (unsigned rows = 0; rows < rm.pStepRows[k]; ++rows) {
        if (rows > 0 && !replay.Route(k, rows - 1, err))
            return LayoutError(m_page.aSteps[firstStep].nOffset,
                               err + " (page " + std::to_string(m_page.nNumber) + ")");
        if (StreamError fit = fits(replay, planFor(replay))) {
            lastFailure = fit;
            continue;
        }
        best = replay;
        found = true;
    }
    if (!found) {
        lastFailure.eFault = Fault::kLayout;
        lastFailure.sMessage =
            "the page end of page " + std::to_string(m_page.nNumber) +
            " fits no row count of its last step; with the full step: " + lastFailure.sMessage;
        return lastFailure;
    }
    const std::vector<Emission> plan = planFor(best);
    for (unsigned s = 0; s < count; ++s)
        if (StreamError e = PlaceBlock(firstStep + s, best, plan[s])) return e;
    m_out.stats.nRoutedCalls = best.Calls();
    return {};
}

void PageWork::CountDots() {
    const PageImage& img = m_out.image;
    for (int ink = 0; ink < kInks; ++ink) {
        auto& counts = m_out.stats.aDots[static_cast<std::size_t>(ink)];
        for (const std::uint8_t b : img.aPlane[static_cast<std::size_t>(ink)]) {
            if (b == 0) continue;
            if (img.nBitsPerPixel == 1) {
                counts[1] += static_cast<unsigned>(std::popcount(static_cast<unsigned>(b)));
            } else {
                for (int p = 0; p < 4; ++p) ++counts[(b >> (2 * p)) & 3];
            }
        }
        counts[0] = 0;
    }
}

StreamError PageWork::Run(bool bCut) {
    const RasterMethod& rm = *m_layout.pRow;
    const unsigned n = rm.wSteps;
    const std::size_t total = m_page.aSteps.size();
    if (!bCut && total < n)
        return LayoutError(m_page.nEndOffset, "page " + std::to_string(m_page.nNumber) + " has " +
                                                  std::to_string(total) +
                                                  " paper-feed steps, fewer than the " +
                                                  std::to_string(n) + " its page end alone sends");
    // A cut page has no page end: every step it sent routed its rows in full.
    const std::size_t routing = bCut ? total : total - n;

    // Lines the page's rows can reach: all routing steps and the last one in full.
    std::int64_t bound = 0;
    for (std::size_t t = 0; t < (bCut ? total : routing + 1); ++t) bound += rm.pStepRows[t % n];
    const int sub = m_layout.nSubPasses;
    if (m_page.wRowBytes > kMaxRowBytes)
        return {Fault::kMalformed, m_page.nRowBytesOffset,
                "row bytes " + std::to_string(m_page.wRowBytes) + " (\"w\" at offset " +
                    std::to_string(m_page.nRowBytesOffset) + ") exceed the longest ink row of " +
                    std::to_string(kMaxRowBytes)};
    if ((bound + sub - 1) / sub > kMaxPageLines)
        return LayoutError(m_page.aSteps.front().nOffset,
                           "page " + std::to_string(m_page.nNumber) +
                               " feeds paper for more than " + std::to_string(kMaxPageLines) +
                               " lines (" + std::to_string(total) + " steps)");
    PageImage& img = m_out.image;
    img.nRowBytes = m_page.wRowBytes;
    img.nBitsPerPixel = m_layout.bTwoBits ? 2 : 1;
    img.nLines = static_cast<int>((bound + sub - 1) / sub);
    for (auto& plane : img.aPlane)
        plane.assign(static_cast<std::size_t>(img.nLines) * img.nRowBytes, 0);
    m_row.assign(m_page.wRowBytes, 0);
    m_mirror.assign(m_page.wRowBytes, 0);
    m_work.wMode = m_layout.wPrintMode;
    if (m_page.wRowBytes > 0) PrepareMasks();
    std::uint64_t pos = 0;
    for (const Step& step : m_page.aSteps) m_aPaperAfter.push_back(pos += step.nFeed);

    Replay replay(m_layout);
    std::string err;
    for (std::size_t t = 0; t < routing; ++t) {
        const unsigned k = static_cast<unsigned>(t % n);
        // A cancel may also have cut the page end of the envelope methods,
        // whose blocks do not follow the steps: the router's state before
        // each of the last steps is kept to try that.
        const bool maybeFinal = bCut && m_layout.bFinalBlocks && total - t < n;
        std::optional<Replay> before;
        if (maybeFinal) before = replay;
        for (unsigned j = 0; j < rm.pStepRows[k]; ++j)
            if (!replay.Route(k, j, err))
                return LayoutError(m_page.aSteps[t].nOffset, err + " (" + Where(t) + ")");
        const Emission e =
            PlainEmission(replay, rm.pStoreOrder[k], std::uint32_t{rm.pFeedRows[k]} * rm.wFeedUnit);
        if (StreamError fault = PlaceBlock(t, replay, e)) {
            if (!maybeFinal || fault.eFault != Fault::kLayout) return fault;
            if (EmitFinalPageEnd(*before, t, static_cast<unsigned>(total - t))) return fault;
            replay = *before;
            break;
        }
        replay.Reset(e.nStore);
    }

    if (bCut) {
        if (m_out.stats.nRoutedCalls == 0) m_out.stats.nRoutedCalls = replay.Calls();
    } else if (m_layout.bFinalBlocks) {
        if (StreamError fault = EmitFinalPageEnd(replay, routing, n)) return fault;
    } else {
        const unsigned k = static_cast<unsigned>(routing % n);
        for (unsigned j = 0; j < rm.pStepRows[k]; ++j)
            if (!replay.Route(k, j, err))
                return LayoutError(m_page.aSteps[routing].nOffset,
                                   err + " (" + Where(routing) + ")");
        m_out.stats.nRoutedCalls = replay.Calls();
        if (StreamError fault = EmitPlainPageEnd(replay, routing)) return fault;
    }

    // The page ends with the last routed line.
    img.nLines = (m_out.stats.nRoutedCalls + sub - 1) / sub;
    for (auto& plane : img.aPlane)
        plane.resize(static_cast<std::size_t>(img.nLines) * img.nRowBytes);

    m_out.stats.nSteps = static_cast<int>(total);
    for (const Step& s : m_page.aSteps) m_out.stats.nFeed += s.nFeed;
    CountDots();
    PageStats& st = m_out.stats;
    if (sub > 1 && st.nInkRows > 0) {
        if (st.nMaskStrays == 0 && st.nMaskStraysMirrored > 0)
            st.eMirror = MirrorEvidence::kAsSent;
        else if (st.nMaskStrays > 0 && st.nMaskStraysMirrored == 0)
            st.eMirror = MirrorEvidence::kMirrored;
        else if (st.nMaskStrays > 0)
            m_out.aWarnings.push_back(std::to_string(st.nMaskStrays) +
                                      " dots lie outside the pixel mask of their sub-pass (" +
                                      std::to_string(st.nMaskStraysMirrored) + " read mirrored)");
    }
    if (st.eMirror == MirrorEvidence::kMirrored && !m_opt.bUnmirror)
        m_out.aNotes.push_back(
            "the sub-pass masks fit the rows read right to left: the page was "
            "printed mirrored (--mirror shows it unmirrored)");
    if (st.eMirror == MirrorEvidence::kAsSent && m_opt.bUnmirror)
        m_out.aNotes.push_back(
            "the sub-pass masks fit the rows as sent: the page was not printed "
            "mirrored, --mirror shows it reversed");
    if (m_out.stats.nHeadMisplaced > 0)
        m_out.aWarnings.push_back(
            std::to_string(m_out.stats.nHeadMisplaced) +
            " ink rows do not sit where the head prints; first: " + m_out.stats.sFirstMisplaced);
    if (m_page.nBitDepthChanges > 0)
        m_out.aWarnings.push_back("the bit depth (\"I\") changes " +
                                  std::to_string(m_page.nBitDepthChanges) +
                                  " times after the row-bytes command; rows are read with 49 " +
                                  Byte(m_page.bRowBitDepth));
    return {};
}

}  // namespace

StreamError DerivePageLayout(const Page& page, const DecodeOptions& options, PageLayout& layout) {
    const PageSetup& st = page.setup;
    layout = PageLayout{};
    std::uint16_t mode = ModeFromResolution(st.aResolution);
    const bool transparencies = st.bMedia == 0x04;
    if (transparencies && (mode == kModeNormal || mode == kModeFine))
        mode = static_cast<std::uint16_t>(mode | kModeTransparency);
    mode = static_cast<std::uint16_t>(mode | InkBitsFromBitDepth(page.bRowBitDepth));
    if (options.nPrintMode >= 0) mode = static_cast<std::uint16_t>(options.nPrintMode);
    const std::uint16_t cls = ModeClass(mode);

    int method = -1;
    const std::uint8_t a = st.bPassA, b = st.bPassB;
    if (options.nRasterMethod >= 0) {
        method = options.nRasterMethod;
        layout.sMethodNote = "given on the command line";
    } else if (a == 0x01 && b == 0x5D) {
        method = 0;
        layout.sMethodNote = "\"P\" 01 5D: method 0 (0x80 borderless has the same layout)";
    } else if ((a == 0x01 || a == 0x03) && b == 0x2D) {
        method = 1;
        layout.sMethodNote = "\"P\" " + Byte(a) + " 2D: method 1";
    } else if (a == 0x00 && b == 0x5D) {
        if (transparencies) {
            method = 4;
            layout.sMethodNote = "\"P\" 00 5D on transparencies: method 4";
        } else if (cls == 0x100) {
            // Methods 0 and 16 share "P" and the whole layout but the page
            // end: only method 16 shortens the last feed.
            const RasterMethod& row1 = FindRasterMethod(mode, 0);
            const std::uint32_t fullFeed = std::uint32_t{row1.pFeedRows[0]} * row1.wFeedUnit;
            const bool shortened = !page.aSteps.empty() && page.aSteps.back().nFeed != fullFeed;
            method = shortened ? 16 : 0;
            layout.sMethodNote =
                shortened ? "\"P\" 00 5D in class 0x100, shortened page-end feed: method 16"
                          : "\"P\" 00 5D in class 0x100, full page-end feed: method 0";
        } else {
            method = 16;
            layout.sMethodNote = "\"P\" 00 5D: method 16";
        }
    } else {
        return {Fault::kLayout, st.nOffset,
                "pass layout \"P\" 80 " + Byte(a) + " " + Byte(b) + " of page " +
                    std::to_string(page.nNumber) + " belongs to no raster method (give --method)"};
    }
    layout.wPrintMode = mode;
    layout.nRasterMethod = static_cast<std::uint8_t>(method);
    const RasterMethod& row = FindRasterMethod(mode, layout.nRasterMethod);
    layout.pRow = &row;
    layout.nTableRow = TableRowOf(row);
    layout.bRowMatched = HasRasterMethod(mode, layout.nRasterMethod);
    layout.bFourInks = HasFourInks(mode);
    layout.bTwoBits = HasTwoBitDots(mode);
    layout.bFinalBlocks =
        (layout.nRasterMethod & kRasterEnvelope) != 0 && row.pFinalOrder != nullptr;
    layout.nSubPasses =
        row.wScheduleCount == 0 ? 1 : (cls == kClassPhoto ? 2 : (cls == kClassHighest ? 5 : 1));
    if (layout.bTwoBits) layout.aDotAmounts = DotAmounts(mode, st);

    const std::uint8_t wantA = layout.bRowMatched ? row.bPassA : 0x00;
    const std::uint8_t wantB = layout.bRowMatched ? row.bPassB : 0x5D;
    if (options.nRasterMethod < 0 && options.nPrintMode < 0 && (wantA != a || wantB != b))
        return {Fault::kLayout, st.nOffset,
                "pass layout \"P\" 80 " + Byte(a) + " " + Byte(b) + " of page " +
                    std::to_string(page.nNumber) + " does not belong to print mode " +
                    Hex(mode, 4) + " (raster method " + std::to_string(method) + " sends " +
                    Byte(wantA) + " " + Byte(wantB) + ")"};
    return {};
}

namespace {

// A page whose rows end before the last band it began cannot be whole: each
// band but the last holds 512 source lines.
bool EndsBeforeItsLastBand(const Page& page, const DecodedPage& whole) {
    const std::int64_t sourceLines = std::int64_t{whole.stats.nRoutedCalls} /
                                     whole.layout.nSubPasses /
                                     OutputLinesPerSourceLine(whole.layout.wPrintMode);
    return sourceLines <= std::int64_t{page.nBandsAtLeast - 1} * kBandLines;
}

}  // namespace

StreamError DecodePage(std::span<const std::uint8_t> held, std::size_t nBase, const Page& page,
                       const DecodeOptions& options, DecodedPage& out) {
    out = DecodedPage{};
    out.nNumber = page.nNumber;
    if (StreamError err = DerivePageLayout(page, options, out.layout)) return err;
    DecodedPage cut;
    cut.nNumber = page.nNumber;
    cut.layout = out.layout;
    if (page.bCut) {
        if (StreamError err = PageWork(held, nBase, page, options, cut).Run(true)) {
            out = std::move(cut);
            return err;
        }
    } else {
        const StreamError whole = PageWork(held, nBase, page, options, out).Run(false);
        // The last page of the job ends as a cancel's page would. It is one
        // where it cannot be a whole page (its last steps are no page end,
        // or its rows end before the last band it began) and every step it
        // sent fits the layout.
        if (!page.bEndsJob) return whole;
        if (whole ? whole.eFault != Fault::kLayout : !EndsBeforeItsLastBand(page, out))
            return whole;
        if (PageWork(held, nBase, page, options, cut).Run(true)) return whole;
        out = std::move(cut);
    }
    out.bCut = true;
    // The page end is where class 0x100 tells methods 0 and 16 apart.
    if (ModeClass(out.layout.wPrintMode) == 0x100 && page.setup.bPassA == 0x00 &&
        page.setup.bPassB == 0x5D && page.setup.bMedia != 0x04 && options.nRasterMethod < 0)
        out.layout.sMethodNote =
            "\"P\" 00 5D in class 0x100, no page end (a cancel cut it): method 0 or 16";
    out.aNotes.push_back("a cancel ended the page after " + std::to_string(page.aSteps.size()) +
                         " steps, between two commands: the rest of it was never sent");
    return {};
}

StreamError DecodePage(std::span<const std::uint8_t> stream, const Page& page,
                       const DecodeOptions& options, DecodedPage& out) {
    return DecodePage(stream, 0, page, options, out);
}

}  // namespace qn::inkview
