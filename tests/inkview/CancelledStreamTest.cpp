// Streams of cancelled jobs, made as the filter ends one: a job's stream cut
// between any two of its commands, then the form feed and the printer reset
// (the reset alone where the cut sheet had had its own form feed). Each is
// read as cancelled in the page the cut is in, every page before it whole;
// a stream cut inside a command stays an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "StreamMaker.h"
#include "engine/output/CommandFraming.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview::test {
namespace {

const Bytes kAbort = {0x0C, 0x1B, 0x40};
const Bytes kReset = {0x1B, 0x40};

struct Case {
    const char* pszName;
    JobSpec spec;
    // One store (Draft): a page cut between two steps is, byte for byte, a
    // whole shorter page, and may be read as one.
    bool bCutCanLookWhole = false;
};

JobSpec Spec(std::uint16_t mode, std::uint8_t method, int lines, bool holdBack = false) {
    JobSpec spec;
    spec.wPrintMode = mode;
    spec.nRasterMethod = method;
    spec.nSourceLines = lines;
    spec.nWidth = 32;  // room for the stripes of every ink
    spec.bHoldBack = holdBack;
    spec.nPrintBottom = 1600;  // a held tail starts 1.88 inch before 2/3 inch
    return spec;
}

const Case kCases[] = {
    {"Normal", Spec(0x2300, 0, 120)},
    {"NormalEnvelope", Spec(0x2300, 16, 120)},
    {"FastTwoBands", Spec(0x2205, 0, 600)},
    {"FineMono", Spec(0x1500, 0, 60)},
    {"Highest", Spec(0x2700, 0, 30)},
    {"DraftTwoBands", Spec(0x107, 0, 560), true},
    {"DraftHeldTail", Spec(0x107, 0, 400, true), true},
};

// Two pages with dots of every ink on every line.
Bytes JobOf(const JobSpec& spec) {
    std::vector<DotPage> pages;
    for (int p = 0; p < 2; ++p) {
        DotPage page = BlankPage(spec);
        AddStripes(page);
        AddRandomDots(page, static_cast<unsigned>(p + 1), 0, page.nLines - 1);
        pages.push_back(page);
    }
    return MakeJob(spec, pages);
}

std::set<std::size_t> Boundaries(const Bytes& stream) {
    std::set<std::size_t> at = {0};
    for (std::size_t pos = 0; pos < stream.size();) {
        const std::size_t n = CommandLength(std::span(stream).subspan(pos));
        if (n == 0 || n > stream.size() - pos) break;
        at.insert(pos += n);
    }
    return at;
}

// How inkview reads a stream: the error that stops it, or its pages and the
// page a cancel cut (0: none).
struct Reading {
    StreamError error;
    std::vector<DecodedPage> aPages;
    int nCancelledPage = 0;
};

Reading Read(const Bytes& stream) {
    Reading r;
    Job job;
    if ((r.error = ParseStream(stream, job))) return r;
    if (job.bCancelled) r.nCancelledPage = job.nCancelledPage;
    for (const Page& page : job.aPages) {
        DecodedPage decoded;
        if ((r.error = DecodePage(stream, page, {}, decoded))) return r;
        if (decoded.bCut) r.nCancelledPage = page.nNumber;
        r.aPages.push_back(std::move(decoded));
    }
    return r;
}

Bytes Prefix(const Bytes& stream, std::size_t n, const Bytes& tail) {
    Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The pages read are the job's: the whole ones line for line, a cut one
// holds only dots of the job's page (the rows of blocks never sent are
// blank).
::testing::AssertionResult DotsOfTheJob(const Reading& cut, const Reading& whole) {
    for (std::size_t p = 0; p < cut.aPages.size(); ++p) {
        const PageImage& a = cut.aPages[p].image;
        const PageImage& b = whole.aPages[p].image;
        if (a.nLines == 0) continue;  // cut before its first row
        if (a.nRowBytes != b.nRowBytes)
            return ::testing::AssertionFailure() << "page " << p + 1 << ": row bytes differ";
        const bool partial = cut.aPages[p].bCut;
        if (!partial && a.nLines > b.nLines)
            return ::testing::AssertionFailure() << "page " << p + 1 << " is longer";
        for (int ink = 0; ink < kInks; ++ink)
            for (int y = 0; y < a.nLines; ++y)
                for (int i = 0; i < a.nRowBytes; ++i) {
                    const std::uint8_t got = a.Row(ink, y)[i];
                    const std::uint8_t job = y < b.nLines ? b.Row(ink, y)[i] : 0;
                    if (partial ? (got & ~job) != 0 : got != job)
                        return ::testing::AssertionFailure()
                               << "page " << p + 1 << " ink " << kInkNames[ink] << " line " << y;
                }
    }
    return ::testing::AssertionSuccess();
}

class CancelledStream : public ::testing::TestWithParam<Case> {};

TEST_P(CancelledStream, EveryCutBetweenTwoCommandsReadsAsCancelledInItsPage) {
    const Case& c = GetParam();
    const Bytes whole = JobOf(c.spec);
    const Reading job = Read(whole);
    ASSERT_FALSE(job.error) << job.error.sMessage;
    ASSERT_EQ(job.nCancelledPage, 0);
    ASSERT_EQ(job.aPages.size(), 2u);
    Job parsed;
    ASSERT_FALSE(ParseStream(whole, parsed));
    std::vector<std::size_t> sheetEnds;
    for (const Page& page : parsed.aPages)
        sheetEnds.push_back(page.nEndOffset + (page.bHeldFormFeed ? 2 : 1));
    if (c.spec.bHoldBack) {
        ASSERT_TRUE(parsed.aPages[0].bHeldFormFeed) << "no tail was held";
    }

    int cancelled = 0;
    for (const std::size_t cut : Boundaries(whole)) {
        if (cut + kReset.size() >= whole.size()) break;  // the job's own end
        const auto ended = std::find(sheetEnds.begin(), sheetEnds.end(), cut);
        const int sheetsBefore = static_cast<int>(
            std::count_if(sheetEnds.begin(), sheetEnds.end(), [&](auto e) { return e <= cut; }));
        // A cut just before a sheet's own form feed gives the same bytes as
        // the sheet's end.
        const bool beforeFormFeed =
            whole[cut] == 0x0C &&
            std::find(sheetEnds.begin(), sheetEnds.end(), cut + 1) != sheetEnds.end();
        const bool sheetsWhole = ended != sheetEnds.end() || beforeFormFeed;
        const Bytes stream = Prefix(whole, cut, ended != sheetEnds.end() ? kReset : kAbort);
        const Reading r = Read(stream);
        ASSERT_FALSE(r.error) << "cut at " << cut << ": " << r.error.sMessage;
        if (sheetsWhole || stream == whole) {
            EXPECT_EQ(r.nCancelledPage, 0) << "cut at " << cut;
            EXPECT_EQ(r.aPages.size(), static_cast<std::size_t>(sheetsBefore + beforeFormFeed))
                << "cut at " << cut;
            continue;
        }
        if (r.nCancelledPage == 0 && c.bCutCanLookWhole) {
            EXPECT_TRUE(DotsOfTheJob(r, job)) << "cut at " << cut;
            continue;
        }
        ++cancelled;
        EXPECT_EQ(r.nCancelledPage, sheetsBefore + 1) << "cut at " << cut;
        EXPECT_TRUE(DotsOfTheJob(r, job)) << "cut at " << cut;
        // The pages before the cut one are whole.
        for (std::size_t p = 0; p + 1 < r.aPages.size(); ++p)
            EXPECT_FALSE(r.aPages[p].bCut) << "cut at " << cut;
    }
    EXPECT_GT(cancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CancelledStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return param.param.pszName;
                         });

TEST(CancelledStream, ACutInsideACommandStaysAnError) {
    for (const Case& c : {kCases[0], kCases[4], kCases[6]}) {
        SCOPED_TRACE(c.pszName);
        JobSpec spec = c.spec;
        spec.nSourceLines = std::min(spec.nSourceLines, 40);
        const Bytes whole = JobOf(spec);
        // The reading's commands: the filter sends a feed with its block,
        // but a step without its block is as sound a stream.
        std::set<std::size_t> boundaries = Boundaries(whole);
        Job job;
        ASSERT_FALSE(ParseStream(whole, job));
        for (const Page& page : job.aPages)
            for (const Step& step : page.aSteps)
                if (step.bHasBlock) boundaries.insert(step.block.nOffset);
        // Cuts into the first bytes of every command: parameters, block
        // headers, row records; and all through the start of the first page.
        std::set<std::size_t> cuts;
        for (const std::size_t at : boundaries)
            for (std::size_t d = 1; d <= 12 && at + d < whole.size(); ++d) cuts.insert(at + d);
        for (std::size_t at = job.aPages[0].nStartOffset; at < job.aPages[0].nStartOffset + 512;
             ++at)
            cuts.insert(at);
        for (const std::size_t cut : cuts) {
            if (cut >= whole.size() || boundaries.count(cut) != 0) continue;
            const Reading r = Read(Prefix(whole, cut, kAbort));
            ASSERT_TRUE(r.error) << "cut at " << cut << " read as a whole or cancelled job";
            ASSERT_LE(r.error.nOffset, cut + kAbort.size());
        }
    }
}

// A cancel right after a band has begun, where the rest of the page would
// have been blank: the page's rows end before the last band it began, so it
// cannot be whole, even in a layout of one store.
TEST(CancelledStream, RowsEndingBeforeTheLastBandBegunAreACut) {
    JobSpec spec = Spec(0x107, 0, 700);
    DotPage page = BlankPage(spec);
    for (int y = 0; y < 100; ++y) page.SetDot(0, y, 3, 1);
    const Bytes whole = MakeJob(spec, {page});
    // The second band's "I" is the last bit-depth command before the form feed.
    std::size_t secondBand = whole.size();
    Job job;
    ASSERT_FALSE(ParseStream(whole, job));
    ASSERT_EQ(job.aPages[0].nBandsAtLeast, 2);
    for (std::size_t at : Boundaries(whole))
        if (at < job.aPages[0].nEndOffset && whole[at] == 0x49) secondBand = at;
    ASSERT_LT(secondBand, whole.size());
    const Reading r = Read(Prefix(whole, secondBand + 2, kAbort));
    ASSERT_FALSE(r.error) << r.error.sMessage;
    EXPECT_EQ(r.nCancelledPage, 1);
    // Cut before that band began, the same bytes are a whole shorter page.
    const Reading before = Read(Prefix(whole, secondBand, kAbort));
    ASSERT_FALSE(before.error) << before.error.sMessage;
    EXPECT_EQ(before.nCancelledPage, 0);
}

}  // namespace
}  // namespace qn::inkview::test
