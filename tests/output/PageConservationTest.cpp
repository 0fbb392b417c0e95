// Whole synthetic pages through the raster output, for every pass layout:
// the blocks of the stream must give back every ink row that went in exactly
// once, each at the paper height its line belongs to, in blocks whose "L"
// counts match their bytes and whose row counts are those of a full block.
//
// Height of a row: a block is printed after the feed that precedes it, its
// rows 160 units (1/150 inch) apart. A row routed as the t-th router call of
// the page must therefore land at C + t x feed unit, with one constant C for
// the colour rows and one for the black rows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "OutputTestSupport.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

using test::Bytes;
using test::TestEngine;

constexpr std::int64_t kRowPitch = 160;
constexpr int kBandLines = 512;

struct PageCase {
    const char* name;
    std::uint16_t mode;
    std::uint8_t method;
    int lines;  // source lines of the page
    int width;  // pixels
    bool mirror = false;
    bool holdBack = false;
};

std::ostream& operator<<(std::ostream& os, const PageCase& c) {
    return os << c.name;
}

// The synthetic page: every output line's four ink rows.
class SyntheticPage {
  public:
    SyntheticPage(const PageCase& c, std::size_t rowBytes) {
        const int perSource = IsFineClass(c.mode) ? 2 : 1;
        outputLines_ = c.lines * perSource;
        rows_.assign(static_cast<std::size_t>(outputLines_) * 4, Bytes(rowBytes, 0));
        std::mt19937 rng(c.mode * 131u + c.method * 7u + static_cast<unsigned>(c.lines));
        for (int line = 0; line < outputLines_; ++line) {
            // A blank stretch early on (empty stores, feed-only steps), and
            // blank lines and rows scattered over the rest.
            const int source = line / perSource;
            if (source >= c.lines / 5 && source < c.lines / 5 + 150) continue;
            if (rng() % 6 == 0) continue;
            for (int ink = 0; ink < 4; ++ink) {
                if (rng() % 5 == 0) continue;
                Bytes& row = Row(line, ink);
                for (auto& b : row) b = static_cast<std::uint8_t>(rng());
                if (rng() % 3 == 0)  // leave a zero tail now and then
                    std::fill(row.begin() + static_cast<std::ptrdiff_t>(rowBytes / 2), row.end(),
                              0);
                if (std::all_of(row.begin(), row.end(), [](std::uint8_t v) { return v == 0; }))
                    row[0] = 1;
            }
        }
    }
    int OutputLines() const { return outputLines_; }
    Bytes& Row(int line, int ink) { return rows_[static_cast<std::size_t>(line * 4 + ink)]; }
    bool LineHasInk(int line) {
        for (int ink = 0; ink < 4; ++ink)
            if (std::any_of(Row(line, ink).begin(), Row(line, ink).end(),
                            [](std::uint8_t v) { return v != 0; }))
                return true;
        return false;
    }

  private:
    int outputLines_ = 0;
    std::vector<Bytes> rows_;
};

// Feeds the page to the raster output as the band pipeline does: bands of
// 512 lines, chunks of 16 (4 in the 600-dpi fine classes); the kernel is not
// called for a chunk without ink, which then reports 0.
void PrintPage(TestEngine& e, SyntheticPage& page, const PageCase& c) {
    const bool wide = HasDoubledOutputLines(c.mode);
    const int perSource = IsFineClass(c.mode) ? 2 : 1;
    const int stride = PlaneBytes(c.mode);
    for (int bandFirst = 0; bandFirst < c.lines; bandFirst += kBandLines) {
        const int bandLines = std::min(kBandLines, c.lines - bandFirst);
        int chunk = wide ? 4 : 16;
        for (int first = 0; first < bandLines; first += chunk) {
            const int n = std::min(bandLines - first, chunk);
            std::memset(e.bandLine.data(), 0, e.bandLine.size());
            int ink = 0;
            for (int k = 0; k < n * perSource; ++k) {
                const int line = (bandFirst + first) * perSource + k;
                if (page.LineHasInk(line)) ink = 1;
                for (int plane = 0; plane < 4; ++plane)
                    std::memcpy(e.PlaneRow(k, plane), page.Row(line, plane).data(),
                                page.Row(line, plane).size());
            }
            ASSERT_LE(static_cast<std::size_t>(n * perSource * 4 * stride), e.bandLine.size());
            e.Chunk(n, ink);
            chunk = n;
        }
    }
    e.PageEnd();
}

// What route t of the page must print for one ink.
class Expectation {
  public:
    Expectation(SyntheticPage& page, const PageCase& c, const RowOutput& layout)
        : page_(page), mode_(c.mode), mirror_(c.mirror), work_(kBandWorkSize) {
        const std::uint16_t cls = ModeClass(c.mode);
        const bool subPasses = layout.pfnRoute != RouteRowSinglePass;
        passes_ = subPasses && cls == kClassPhoto ? 2 : subPasses && cls == kClassHighest ? 5 : 1;
        routes_ = page.OutputLines() * passes_;
        out_.wMode = c.mode;
        out_.pFillBuf = work_.data();
    }
    int Routes() const { return routes_; }

    // The row route t prints for ink, or an empty row when it prints nothing.
    Bytes RowFor(int t, int ink) {
        const Bytes& source = page_.Row(t / passes_, ink);
        Bytes row = source;
        if (passes_ > 1) {
            out_.bSubPass = static_cast<std::uint8_t>(t % passes_);
            MaskPassPixels(&out_, source.data(), static_cast<std::uint16_t>(source.size()),
                           ModeClass(mode_));
            row.assign(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(source.size()));
        }
        if (mirror_) {
            out_.wMode = mode_;
            MirrorRow(&out_, row.data(), static_cast<std::uint16_t>(row.size()));
            row.assign(out_.aMirrorRow.begin(),
                       out_.aMirrorRow.begin() + static_cast<std::ptrdiff_t>(row.size()));
        }
        if (std::all_of(row.begin(), row.end(), [](std::uint8_t v) { return v == 0; })) row.clear();
        return row;
    }

  private:
    SyntheticPage& page_;
    std::uint16_t mode_;
    bool mirror_;
    int passes_ = 1;
    int routes_ = 0;
    Bytes work_;
    RowOutput out_{};
};

// Runs the page and checks its stream.
void CheckPage(const PageCase& c) {
    TestEngine e(c.mode, c.method, c.width);
    e.ctx.bMirror = c.mirror ? 1 : 0;
    if (c.holdBack) e.EnableHoldBack(100000);
    RowOutput layout{};
    PrepareRowOutput(&e.ctx, &e.band, 1, &layout);
    SelectRasterMethodRow(&e.ctx, &layout);
    const std::size_t rowBytes = layout.wRowBytes;
    SyntheticPage page(c, rowBytes);
    Expectation expect(page, c, layout);

    Bytes stream;
    {
        test::OutputCapture capture;
        PrintPage(e, page, c);
        stream = capture.Take();
    }
    if (c.holdBack) {
        ASSERT_TRUE(e.ctx.bOutFlags & kOutHolding) << "the page never reached its tail";
        stream.insert(stream.end(), e.pageBuffer.data(), e.ctx.pPageWrite);
    }
    const test::ParsedStream parsed = test::ParseRasterStream(stream);
    ASSERT_TRUE(parsed.bOk) << parsed.error;
    ASSERT_EQ(parsed.rowBytes, std::vector<std::uint16_t>{static_cast<std::uint16_t>(rowBytes)});

    // Expected rows by content, to anchor the heights of each ink kind.
    std::map<std::pair<int, Bytes>, std::vector<int>> routesByRow;
    int expectedRows = 0;
    for (int t = 0; t < expect.Routes(); ++t)
        for (int ink = HasFourInks(c.mode) ? 0 : 3; ink < 4; ++ink) {
            Bytes row = expect.RowFor(t, ink);
            if (row.empty()) continue;
            routesByRow[{ink == 3 ? 1 : 0, row}].push_back(t);
            ++expectedRows;
        }

    // The printed rows: height, ink and content.
    struct Printed {
        std::size_t block, index;
        std::int64_t height;
        int ink;
        Bytes row;
    };
    std::vector<Printed> printed;
    const int perLine = HasFourInks(c.mode) ? 4 : 1;
    const std::size_t fullBlock = static_cast<std::size_t>(perLine * layout.bBlockRows);
    for (std::size_t b = 0; b < parsed.blocks.size(); ++b) {
        const test::StreamBlock& block = parsed.blocks[b];
        std::string error;
        const std::vector<Bytes> rows = test::DecodeBlockRows(block.content, rowBytes, &error);
        ASSERT_TRUE(error.empty()) << "block " << b << ": " << error;
        ASSERT_EQ(rows.size(), fullBlock)
            << "block " << b << " at paper position " << block.nPaperPos;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Bytes& row = rows[k];
            if (std::all_of(row.begin(), row.end(), [](std::uint8_t v) { return v == 0; }))
                continue;
            printed.push_back({b, k,
                               block.nPaperPos + kRowPitch * static_cast<std::int64_t>(k / perLine),
                               HasFourInks(c.mode) ? static_cast<int>(k % 4) : 3, row});
        }
    }

    std::optional<std::int64_t> base[2];  // colour, black
    for (const Printed& p : printed) {
        const int kind = p.ink == 3 ? 1 : 0;
        if (base[kind]) continue;
        const auto found = routesByRow.find({kind, p.row});
        ASSERT_NE(found, routesByRow.end())
            << "block " << p.block << " row " << p.index << " was never routed";
        if (found->second.size() == 1)
            base[kind] = p.height - static_cast<std::int64_t>(found->second[0]) * layout.wFeedUnit;
    }
    std::set<std::pair<int, int>> seen;
    for (const Printed& p : printed) {
        const int kind = p.ink == 3 ? 1 : 0;
        ASSERT_TRUE(base[kind].has_value());
        const std::int64_t offset = p.height - *base[kind];
        ASSERT_EQ(offset % layout.wFeedUnit, 0) << "block " << p.block << " row " << p.index;
        const std::int64_t t = offset / layout.wFeedUnit;
        ASSERT_TRUE(t >= 0 && t < expect.Routes())
            << "block " << p.block << " row " << p.index << " at route " << t;
        ASSERT_EQ(test::Hex(p.row), test::Hex(expect.RowFor(static_cast<int>(t), p.ink)))
            << "block " << p.block << " row " << p.index << ", route " << t << " ink " << p.ink;
        ASSERT_TRUE(seen.insert({static_cast<int>(t), p.ink}).second)
            << "route " << t << " ink " << p.ink << " printed twice";
    }
    EXPECT_EQ(static_cast<int>(seen.size()), expectedRows);
}

class PageConservation : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageConservation, EveryInkRowArrivesOnceAtItsHeight) {
    CheckPage(GetParam());
}

// Every row of the table, the fallbacks to row 1, and the kinds of page that
// change what a row holds (black only, mono with four inks, two-bit dots,
// mirror printing, borderless key, page buffering).
const PageCase kPages[] = {
    {"row1_draft", 0x0107, 0, 700, 64},
    {"row1_draft_black", 0x1107, 0, 700, 64},
    {"row1_draft_mono4", 0x5107, 0, 333, 64},
    {"row1_draft_holdback", 0x0107, 0, 700, 64, false, true},
    {"row2_fast", 0x0205, 0, 700, 64},
    {"row2_fast_twobit", 0x2205, 0, 401, 64},
    {"row3_normal", 0x0300, 0, 777, 128},
    {"row3_normal_black", 0x1300, 0, 777, 128},
    {"row3_normal_mirror", 0x2300, 0, 500, 128, true},
    {"row3_borderless", 0x0300, 0x80, 500, 128},
    {"row4_fine", 0x0500, 0, 777, 128},
    {"row4_fine_borderless", 0x2500, 0x80, 400, 128},
    {"row5_photo", 0x0600, 0, 700, 128},
    {"row5_photo_twobit_black", 0x3600, 0, 450, 128},
    {"row6_highest", 0x0700, 0, 1100, 128},
    {"row6_highest_twobit", 0x2700, 0, 450, 128},
    {"row6_highest_black", 0x1700, 0, 450, 128},
    {"row6_highest_mirror", 0x0700, 0, 400, 128, true},
    {"row7", 0x0205, 1, 401, 64},
    {"row8", 0x0300, 1, 399, 128},
    {"row9", 0x0500, 1, 399, 128},
    {"row10", 0x0600, 1, 399, 128},
    {"row11", 0x0700, 1, 1000, 128},
    {"row12_envelope_draft", 0x0107, 16, 700, 64},
    {"row12_envelope_draft_black", 0x1107, 16, 333, 64},
    {"row13_envelope_fast", 0x0205, 16, 700, 64},
    {"row13_envelope_fast_black", 0x1205, 16, 313, 64},
    {"row14_envelope_normal", 0x0300, 16, 777, 128},
    {"row14_envelope_normal_short", 0x0300, 16, 100, 128},
    {"row15_envelope_fine", 0x0500, 16, 777, 128},
    {"row15_envelope_fine_black", 0x1500, 16, 501, 128},
    {"row16_transparency_normal", 0x0310, 4, 777, 128},
    {"row16_transparency_normal_black", 0x1310, 4, 401, 128},
    {"row17_transparency_fine", 0x0510, 4, 777, 128},
    {"row2_borderless", 0x0205, 0x80, 300, 64},
    {"row5_borderless", 0x2600, 0x80, 300, 128},
    {"row6_borderless", 0x0700, 0x80, 400, 128},
    {"fallback_draft_transparency", 0x0107, 4, 200, 64},
    {"fallback_draft_method1", 0x0107, 1, 200, 64},
    {"fallback_normal_method4_without_transparency_bits", 0x0300, 4, 200, 128},
    {"fallback_fine_method4_without_transparency_bits", 0x0500, 4, 200, 128},
    {"fallback_fast_transparency", 0x0205, 4, 333, 64},
    {"fallback_photo_transparency", 0x0600, 4, 333, 128},
    {"fallback_highest_transparency", 0x0700, 4, 333, 128},
    {"fallback_photo_envelope", 0x0600, 16, 333, 128},
    {"fallback_highest_envelope_twobit", 0x2700, 16, 333, 128},
};

INSTANTIATE_TEST_SUITE_P(AllLayouts, PageConservation, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& page) {
                             return std::string(page.param.name);
                         });

// Page lengths that end at every phase of the envelope layouts: the page-end
// emission must still place every row once.
TEST(PageConservationEnvelopes, EveryPageLengthEndsCleanly) {
    for (const auto& [mode, lengths] :
         {std::pair{std::uint16_t{0x0205},
                    std::vector<int>{1, 2, 93, 94, 95, 187, 188, 189, 200, 281, 376}},
          std::pair{std::uint16_t{0x0300},
                    std::vector<int>{1, 3, 93, 94, 372, 373, 374, 375, 376, 377, 470}},
          std::pair{std::uint16_t{0x0500},
                    std::vector<int>{1, 4, 372, 373, 374, 376, 377, 378, 400}}}) {
        for (int lines : lengths) {
            for (std::uint16_t inks : {std::uint16_t{0x0000}, std::uint16_t{0x1000}}) {
                const std::string name =
                    "mode " + std::to_string(mode | inks) + ", " + std::to_string(lines) + " lines";
                SCOPED_TRACE(name);
                CheckPage(
                    PageCase{name.c_str(), static_cast<std::uint16_t>(mode | inks), 16, lines, 64});
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The page-end emission of the envelope layouts moves the blank lines of
// short blocks from the feed into the leads. Whatever step the page ends in,
// every block it sends must keep the row count of a full block.
TEST(PageConservationEnvelopes, FinalBlocksAreFullAtEveryPageLength) {
    const struct {
        std::uint16_t mode;
        int maxLines;  // one full cycle of the layout and a little more
    } layouts[] = {{0x0107, 100}, {0x1107, 100}, {0x0205, 200}, {0x1205, 200},
                   {0x0300, 380}, {0x1300, 380}, {0x0500, 380}, {0x1500, 380}};
    for (const auto& layout : layouts) {
        TestEngine e(layout.mode, 16, 8);
        RowOutput out{};
        PrepareRowOutput(&e.ctx, &e.band, 1, &out);
        SelectRasterMethodRow(&e.ctx, &out);
        const std::size_t full =
            static_cast<std::size_t>((HasFourInks(layout.mode) ? 4 : 1) * out.bBlockRows);
        const int perSource = IsFineClass(layout.mode) ? 2 : 1;
        const int areaLines = kBandLineSize / (4 * PlaneBytes(layout.mode));
        for (int k = 0; k < areaLines; ++k)
            for (int ink = 0; ink < 4; ++ink) e.PlaneRow(k, ink)[0] = 0x80;
        for (int lines = 1; lines <= layout.maxLines; ++lines) {
            e.StartPage();
            Bytes stream;
            {
                test::OutputCapture capture;
                const int chunk = ChunkLines(layout.mode);
                for (int first = 0; first < lines; first += chunk)
                    e.Chunk(std::min(chunk, lines - first), 1);
                e.PageEnd();
                stream = capture.Take();
            }
            const test::ParsedStream parsed = test::ParseRasterStream(stream);
            ASSERT_TRUE(parsed.bOk) << parsed.error;
            std::size_t rowsWithInk = 0;
            for (const test::StreamBlock& block : parsed.blocks) {
                std::string error;
                const std::vector<Bytes> rows =
                    test::DecodeBlockRows(block.content, out.wRowBytes, &error);
                ASSERT_TRUE(error.empty()) << error;
                ASSERT_EQ(rows.size(), full)
                    << std::hex << layout.mode << std::dec << ", " << lines << " lines";
                for (const Bytes& row : rows) rowsWithInk += row.empty() ? 0 : 1;
            }
            ASSERT_EQ(rowsWithInk, static_cast<std::size_t>(lines * perSource *
                                                            (HasFourInks(layout.mode) ? 4 : 1)))
                << std::hex << layout.mode << std::dec << ", " << lines << " lines";
        }
    }
}

}  // namespace
}  // namespace qn
