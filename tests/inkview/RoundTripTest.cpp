// Round trips through the project's own page setup, row routers, block
// emission and encoder: every dot that went into a page comes back out of
// the stream at its line and column, for every class, ink set, dot depth
// and raster method.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "StreamMaker.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/setup/PrintModeTraits.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview::test {
namespace {

struct Case {
    std::uint16_t wPrintMode;
    std::uint8_t nRasterMethod;
    std::int16_t nMediaType;  // 4: transparencies
    int nSourceLines;
    bool bMirror = false;
};

std::string CaseName(const Case& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "mode%04X_method%u_media%d%s", c.wPrintMode, c.nRasterMethod,
                  c.nMediaType, c.bMirror ? "_mirror" : "");
    return buf;
}

// Black-only modes print the K plane alone.
void KeepInksOfMode(DotPage& page, std::uint16_t mode) {
    if (!IsBlackOnly(mode)) return;
    for (int ink = 0; ink < 3; ++ink)
        std::fill(page.aPlane[static_cast<std::size_t>(ink)].begin(),
                  page.aPlane[static_cast<std::size_t>(ink)].end(), 0);
}

// The decoded page holds exactly the dots of `want`, and nothing below it.
::testing::AssertionResult SameDots(const PageImage& got, const DotPage& want) {
    if (got.nRowBytes != want.nRowBytes || got.nBitsPerPixel != want.nBitsPerPixel)
        return ::testing::AssertionFailure()
               << "row bytes " << got.nRowBytes << "/" << want.nRowBytes << ", bits per pixel "
               << got.nBitsPerPixel << "/" << want.nBitsPerPixel;
    if (got.nLines < want.nLines)
        return ::testing::AssertionFailure()
               << "decoded " << got.nLines << " lines, the page has " << want.nLines;
    for (int ink = 0; ink < 4; ++ink)
        for (int y = 0; y < got.nLines; ++y)
            for (int i = 0; i < got.nRowBytes; ++i) {
                const std::uint8_t g = got.Row(ink, y)[i];
                const std::uint8_t w = y < want.nLines ? want.Row(ink, y)[i] : 0;
                if (g != w)
                    return ::testing::AssertionFailure()
                           << "ink " << kInkNames[ink] << " line " << y << " byte " << i
                           << ": decoded 0x" << std::hex << int{g} << ", routed 0x" << int{w};
            }
    return ::testing::AssertionSuccess();
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, GivesBackEveryDotAtItsLineAndColumn) {
    const Case& c = GetParam();
    JobSpec spec;
    spec.wPrintMode = c.wPrintMode;
    spec.nRasterMethod = c.nRasterMethod;
    spec.nMediaType = c.nMediaType;
    spec.nSourceLines = c.nSourceLines;
    spec.bMirror = c.bMirror;
    spec.nWidth = 37;

    std::vector<DotPage> pages;
    DotPage edges = BlankPage(spec);
    AddCorners(edges);
    AddStripes(edges);
    DotPage sparse = BlankPage(spec);
    AddCorners(sparse);
    AddRandomDots(sparse, c.wPrintMode * 31u + c.nRasterMethod, sparse.nLines / 3,
                  sparse.nLines / 2);
    DotPage lone = BlankPage(spec);  // a single dot far down the page
    lone.SetDot(3, lone.nLines * 2 / 3, lone.Width() / 2, 1);
    for (DotPage* p : {&edges, &sparse, &lone}) {
        KeepInksOfMode(*p, c.wPrintMode);
        pages.push_back(*p);
    }

    const Bytes stream = MakeJob(spec, pages);
    Job job;
    const StreamError err = ParseStream(stream, job);
    ASSERT_FALSE(err) << err.sMessage;
    ASSERT_EQ(job.aPages.size(), pages.size());

    const RasterMethod& expectedRow = FindRasterMethod(c.wPrintMode, c.nRasterMethod);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const bool unmirror : {false, true}) {
            if (unmirror && !c.bMirror) continue;
            DecodeOptions options;
            options.bUnmirror = unmirror;
            DecodedPage page;
            const StreamError decodeErr = DecodePage(stream, job.aPages[i], options, page);
            ASSERT_FALSE(decodeErr) << "page " << i + 1 << ": " << decodeErr.sMessage;
            EXPECT_EQ(page.layout.pRow, &expectedRow)
                << "page " << i + 1 << " decoded with table row " << page.layout.nTableRow;
            EXPECT_EQ(page.layout.bFourInks, HasFourInks(c.wPrintMode));
            EXPECT_EQ(page.layout.bTwoBits, HasTwoBitDots(c.wPrintMode));
            const DotPage want =
                c.bMirror && !unmirror ? Mirrored(pages[i], c.wPrintMode) : pages[i];
            EXPECT_TRUE(SameDots(page.image, want))
                << "page " << i + 1 << (unmirror ? " (unmirrored)" : "");
            EXPECT_TRUE(page.aWarnings.empty()) << page.aWarnings.front();
            // The sub-pass masks show mirror printing.
            const std::uint16_t cls = ModeClass(c.wPrintMode);
            if (page.layout.nSubPasses > 1 && (cls == kClassPhoto || cls == kClassHighest)) {
                EXPECT_EQ(page.stats.eMirror,
                          c.bMirror ? MirrorEvidence::kMirrored : MirrorEvidence::kAsSent)
                    << "page " << i + 1;
            }
        }
    }
}

// Heights are chosen so that pages end inside a step, and run over more than
// one head length of the layout.
const Case kCases[] = {
    // Class 0x100: single pass; method 16 shortens the page-end feed.
    {0x107, 0, 0, 300},
    {0x1107, 0, 0, 250},
    {0x107, 16, 0, 301},
    {0x1107, 16, 0, 188},
    {0x107, 0x80, 0, 120},
    // Class 0x200.
    {0x205, 0, 0, 400},
    {0x2205, 0, 0, 333},
    {0x1205, 0, 0, 401},
    {0x3205, 0, 0, 300},
    {0x205, 1, 0, 250},
    {0x2205, 16, 0, 500},
    {0x1205, 16, 0, 451},
    {0x205, 0x80, 0, 200},
    {0x205, 4, 4, 200},  // transparencies: no row of their own, the draft layout
    // Class 0x300.
    {0x300, 0, 0, 613},
    {0x2300, 0, 0, 500},
    {0x1300, 0, 0, 450},
    {0x3300, 0, 0, 390},
    {0x5300, 0, 0, 400},
    {0x300, 1, 0, 300},
    {0x3300, 1, 0, 260},
    {0x300, 16, 0, 900},
    {0x2300, 16, 0, 777},
    {0x1300, 16, 0, 600},
    {0x300, 0x80, 0, 400},
    {0x310, 4, 4, 500},
    {0x2310, 4, 4, 420},
    {0x1310, 4, 4, 380},
    // Class 0x500: two output lines per source line.
    {0x500, 0, 0, 500},
    {0x2500, 0, 0, 420},
    {0x1500, 0, 0, 390},
    {0x3500, 0, 0, 400},
    {0x505, 0, 0, 300},
    {0x500, 1, 0, 300},
    {0x2500, 16, 0, 800},
    {0x1500, 16, 0, 777},
    {0x2500, 0x80, 0, 300},
    {0x510, 4, 4, 500},
    {0x2510, 4, 4, 450},
    {0x1510, 4, 4, 400},
    // Classes 0x600 and 0x700: sub-passes whose masked rows make up each line.
    {0x600, 0, 0, 500},
    {0x2600, 0, 0, 420},
    {0x1600, 0, 0, 390},
    {0x3600, 0, 0, 400},
    {0x600, 1, 0, 300},
    {0x2600, 0x80, 0, 300},
    {0x600, 16, 0, 200},  // no envelope row: draft layout
    {0x700, 0, 0, 420},
    {0x2700, 0, 0, 400},
    {0x1700, 0, 0, 390},
    {0x3700, 0, 0, 380},
    {0x700, 1, 0, 300},
    {0x3700, 1, 0, 250},
    {0x2700, 0x80, 0, 300},
    // Mirror printing: rows come back as printed, or unmirrored on request.
    {0x107, 0, 0, 150, true},
    {0x300, 0, 0, 400, true},
    {0x2300, 16, 0, 400, true},
    {0x2500, 0, 0, 300, true},
    {0x2600, 0, 0, 300, true},
    {0x700, 0, 0, 300, true},
    {0x3700, 1, 0, 200, true},
};

// Draft pages whose tails are held back until the next page starts: the
// marker "t" and the held form feed 0C 00 split the pages' bytes, not their
// dots. A print bottom of 1200 dots starts holding after the first block;
// the usual one never does, so each page gets an empty tail.
TEST(HeldTails, PagesSplitByTheirHeldTailsDecodeWhole) {
    for (const std::int32_t bottom : {1200, 6874}) {
        SCOPED_TRACE(bottom);
        JobSpec spec;
        spec.wPrintMode = 0x107;
        spec.nSourceLines = 300;
        spec.bHoldBack = true;
        spec.nPrintBottom = bottom;
        std::vector<DotPage> pages;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            DotPage page = BlankPage(spec);
            AddCorners(page);
            AddRandomDots(page, seed, 0, page.nLines - 1);
            pages.push_back(page);
        }
        const Bytes stream = MakeJob(spec, pages);
        Job job;
        const StreamError err = ParseStream(stream, job);
        ASSERT_FALSE(err) << err.sMessage;
        ASSERT_EQ(job.aPages.size(), 3u);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Page& p = job.aPages[i];
            EXPECT_EQ(p.bTailMarker, i + 1 < pages.size()) << "page " << i + 1;
            EXPECT_EQ(p.bHeldFormFeed, bottom == 1200) << "page " << i + 1;
            DecodedPage page;
            const StreamError decodeErr = DecodePage(stream, p, {}, page);
            ASSERT_FALSE(decodeErr) << decodeErr.sMessage;
            EXPECT_TRUE(SameDots(page.image, pages[i])) << "page " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return CaseName(p.param); });

}  // namespace
}  // namespace qn::inkview::test
