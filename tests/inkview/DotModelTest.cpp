// The dot models of the simulated print, on pages made by the project's own
// encoder: a solid area of large dots covers the paper in every class; a
// lone dot covers its ink amount's share of its cell (or the area its
// diameter gives), inside its cell; the amounts are the halftoner's for the
// page's mode and media; dots that overlap count once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "StreamMaker.h"
#include "tools/inkview/DotModel.h"
#include "tools/inkview/ImageWriter.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview::test {
namespace {

constexpr double kPi = 3.14159265358979;
// Diameters of the small, medium and large dot for the disc model.
constexpr DotSizes kSizes{{32.0, 44.0, 64.0}};

DecodedPage Decode(const JobSpec& spec, const DotPage& dots) {
    const Bytes stream = MakeJob(spec, {dots});
    Job job;
    DecodedPage page;
    const StreamError err = ParseStream(stream, job);
    EXPECT_FALSE(err) << err.sMessage;
    if (!err && !job.aPages.empty()) {
        const StreamError decodeErr = DecodePage(stream, job.aPages[0], {}, page);
        EXPECT_FALSE(decodeErr) << decodeErr.sMessage;
    }
    return page;
}

// Covered samples of every picture pixel of one ink, row by row.
std::vector<std::vector<std::uint32_t>> InkCoverage(const DecodedPage& page, int ink,
                                                    const DotShapes& shapes, std::uint32_t& samples,
                                                    double& sampleArea) {
    const DotGeometry g = GeometryOf(page);
    const PixelSize pixel = PicturePixel(g, {});
    DotRaster raster(page.image, g, shapes, pixel.nWidth, pixel.nHeight, true);
    samples = raster.SamplesPerPixel();
    sampleArea = raster.SampleArea();
    std::vector<std::vector<std::uint32_t>> rows;
    CoverageRow row;
    for (int y = 0; y < raster.Height(); ++y) {
        raster.NextRow(row);
        rows.push_back(row.aInk[static_cast<std::size_t>(ink)]);
    }
    return rows;
}

std::uint64_t Total(const std::vector<std::vector<std::uint32_t>>& rows) {
    std::uint64_t sum = 0;
    for (const auto& row : rows)
        for (const std::uint32_t v : row) sum += v;
    return sum;
}

struct ClassCase {
    const char* pszName;
    std::uint16_t wPrintMode;
    int nSourceLines;
};

constexpr ClassCase kClasses[] = {
    {"Draft", 0x107, 200},        {"Fast", 0x205, 200},    {"FastDots", 0x2205, 200},
    {"NormalDither", 0x300, 300}, {"Normal", 0x2300, 300}, {"NormalMono", 0x3300, 300},
    {"Fine", 0x2500, 300},        {"Photo", 0x2600, 300},  {"Highest", 0x2700, 300},
    {"HighestMono", 0x3700, 300},
};

class EveryClass : public ::testing::TestWithParam<ClassCase> {};

// Every dot of a block of lines holds the largest dot of the mode: inside
// the block, away from its edges, every picture pixel is covered whole.
TEST_P(EveryClass, SolidLargeDotsCoverThePaper) {
    const ClassCase& c = GetParam();
    JobSpec spec;
    spec.wPrintMode = c.wPrintMode;
    spec.nSourceLines = c.nSourceLines;
    spec.nWidth = 40;
    DotPage dots = BlankPage(spec);
    const int large = dots.nBitsPerPixel == 2 ? 3 : 1;
    const int firstLine = dots.nLines / 4, lastLine = dots.nLines * 3 / 4;
    const bool mono = (c.wPrintMode & 0x5000) == 0x1000;
    for (int ink = mono ? 3 : 0; ink < 4; ++ink)
        for (int line = firstLine; line < lastLine; ++line)
            for (int x = 0; x < dots.Width(); ++x) dots.SetDot(ink, line, x, large);
    const DecodedPage page = Decode(spec, dots);
    const DotGeometry g = GeometryOf(page);
    // Picture rows of the block, with a line's height spare at each end.
    const int rowsPerLine = std::max(1, g.nLinePitch / g.nDotPitch);
    const int top = (firstLine + 1) * rowsPerLine, bottom = (lastLine - 1) * rowsPerLine;
    for (const DotShapes& shapes : {InkAmountShapes(page), DiameterShapes(kSizes)})
        for (int ink = mono ? 3 : 0; ink < 4; ++ink) {
            std::uint32_t samples = 0;
            double area = 0;
            const auto rows = InkCoverage(page, ink, shapes, samples, area);
            ASSERT_GE(static_cast<int>(rows.size()), bottom);
            int open = 0;
            for (int y = top; y < bottom; ++y)
                for (std::size_t x = 2; x + 2 < rows[static_cast<std::size_t>(y)].size(); ++x)
                    if (rows[static_cast<std::size_t>(y)][x] != samples) ++open;
            EXPECT_EQ(open, 0) << kInkNames[ink] << ": pixels not wholly covered"
                               << (shapes.bDiameters ? " by discs" : " by ink amounts");
        }
}

// One dot of each level, far from every other. With ink amounts it covers
// its amount's share of its cell (the dot pitch by the line pitch), to the
// sample, and (up to a full cell) none of the picture columns beside its
// own; with a diameter, the area of its disc (of its ellipse, where lines
// are further apart than their dots) within half a percent.
TEST_P(EveryClass, ALoneDotCoversItsArea) {
    const ClassCase& c = GetParam();
    JobSpec spec;
    spec.wPrintMode = c.wPrintMode;
    spec.nSourceLines = c.nSourceLines;
    spec.nWidth = 40;
    const bool twoBits = (c.wPrintMode & 0x2000) != 0;
    for (int level = twoBits ? 1 : 3; level <= 3; ++level) {
        SCOPED_TRACE(level);
        DotPage dots = BlankPage(spec);
        const int x = dots.Width() / 2 + 1;
        dots.SetDot(3, dots.nLines / 2, x, twoBits ? level : 1);
        const DecodedPage page = Decode(spec, dots);
        const DotGeometry g = GeometryOf(page);
        std::uint32_t samples = 0;
        double sampleArea = 0;

        const int amount =
            page.layout.aDotAmounts[static_cast<std::size_t>(twoBits ? level - 1 : 0)];
        auto rows = InkCoverage(page, 3, InkAmountShapes(page), samples, sampleArea);
        const double cell = g.nDotPitch * kMicronsPerUnit * g.nLinePitch * kMicronsPerUnit;
        const double share = cell * amount / kFullCellAmount;
        EXPECT_NEAR(static_cast<double>(Total(rows)) * sampleArea, share, sampleArea / 2 + 1e-9);
        if (amount <= kFullCellAmount) {
            std::uint64_t outside = 0;
            for (const auto& row : rows)
                for (std::size_t col = 0; col < row.size(); ++col)
                    if (static_cast<int>(col) != x) outside += row[col];
            EXPECT_EQ(outside, 0u) << "samples beside the dot's cell";
        }

        rows = InkCoverage(page, 3, DiameterShapes(kSizes), samples, sampleArea);
        const double d = kSizes.aMicrons[static_cast<std::size_t>(level - 1)];
        const double disc = kPi * d * d / 4 * g.Stretch();
        EXPECT_NEAR(static_cast<double>(Total(rows)) * sampleArea, disc, disc * 0.005);
    }
}

void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.pszName;
}

INSTANTIATE_TEST_SUITE_P(DotModel, EveryClass, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassCase>& p) {
                             return std::string(p.param.pszName);
                         });

// Two large dots side by side cover their two discs less the lens the
// discs share: the samples are the union, not the sum.
TEST(DotModel, OverlappingDotsCountOnce) {
    JobSpec spec;
    spec.wPrintMode = 0x2300;
    spec.nSourceLines = 300;
    spec.nWidth = 40;
    DotPage dots = BlankPage(spec);
    dots.SetDot(0, 150, 20, 3);
    dots.SetDot(0, 150, 21, 3);
    const DecodedPage page = Decode(spec, dots);
    std::uint32_t samples = 0;
    double sampleArea = 0;
    const auto rows = InkCoverage(page, 0, DiameterShapes(kSizes), samples, sampleArea);
    const double r = kSizes.aMicrons[2] / 2;
    const double apart = GeometryOf(page).nDotPitch * kMicronsPerUnit;
    const double lens =
        2 * r * r * std::acos(apart / (2 * r)) - apart / 2 * std::sqrt(4 * r * r - apart * apart);
    const double want = 2 * kPi * r * r - lens;
    EXPECT_NEAR(static_cast<double>(Total(rows)) * sampleArea, want, want * 0.01);
}

// The five sub-passes of the finest class print their pixels at five
// heights 1/6000 inch apart within a line: a lone dot's ink is centred
// where its pixel's sub-pass put it.
TEST(DotModel, SubPassesPrintAtTheirOwnHeights) {
    JobSpec spec;
    spec.wPrintMode = 0x2700;
    spec.nSourceLines = 300;
    spec.nWidth = 40;
    const int line = 300;
    std::vector<int> passes;
    for (int x = 20; x < 25; ++x) {
        DotPage dots = BlankPage(spec);
        dots.SetDot(3, line, x, 3);
        const DecodedPage page = Decode(spec, dots);
        const DotGeometry g = GeometryOf(page);
        ASSERT_EQ(g.nSubPasses, 5);
        ASSERT_EQ(g.nSubPassStep, 4);
        const int pass = g.aSubPass[static_cast<std::size_t>(x)];
        passes.push_back(pass);
        for (const DotShapes& shapes : {InkAmountShapes(page), DiameterShapes(kSizes)}) {
            std::uint32_t samples = 0;
            double area = 0;
            const auto rows = InkCoverage(page, 3, shapes, samples, area);
            double sum = 0, weighted = 0;
            for (std::size_t y = 0; y < rows.size(); ++y)
                for (const std::uint32_t v : rows[y]) {
                    sum += v;
                    weighted += v * (y + 0.5) * g.nDotPitch;
                }
            const double want =
                line * g.nLinePitch + g.nLinePitch / 2.0 + (pass - 2) * g.nSubPassStep;
            // Within the picture rows' binning and the samples' quarter offset.
            EXPECT_NEAR(weighted / sum, want, 1.5) << "pixel " << x << ", sub-pass " << pass;
        }
    }
    std::sort(passes.begin(), passes.end());
    EXPECT_EQ(passes, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A raster set to start at any row draws the rows from there exactly as
// one that went down the page from the top: bands drawn side by side join
// without a seam.
TEST(DotModel, ARasterSeekingARowDrawsItAsFromTheTop) {
    for (const std::uint16_t mode :
         {std::uint16_t{0x107}, std::uint16_t{0x2300}, std::uint16_t{0x2700}}) {
        SCOPED_TRACE(mode);
        JobSpec spec;
        spec.wPrintMode = mode;
        spec.nSourceLines = 200;
        spec.nWidth = 40;
        DotPage dots = BlankPage(spec);
        AddRandomDots(dots, 7, 0, dots.nLines - 1);
        const DecodedPage page = Decode(spec, dots);
        const DotGeometry g = GeometryOf(page);
        const PixelSize pixel = PicturePixel(g, {});
        for (const DotShapes& shapes : {InkAmountShapes(page), DiameterShapes(kSizes)}) {
            DotRaster whole(page.image, g, shapes, pixel.nWidth, pixel.nHeight, true);
            std::vector<CoverageRow> rows(static_cast<std::size_t>(whole.Height()));
            for (CoverageRow& row : rows) whole.NextRow(row);
            DotRaster band(page.image, g, shapes, pixel.nWidth, pixel.nHeight, true);
            for (const int start : {0, 1, 7, whole.Height() / 2, whole.Height() - 3}) {
                band.SeekRow(start);
                for (int y = start; y < std::min(start + 40, whole.Height()); ++y) {
                    CoverageRow row;
                    band.NextRow(row);
                    const CoverageRow& want = rows[static_cast<std::size_t>(y)];
                    ASSERT_EQ(row.aChannel, want.aChannel) << "row " << y << " from " << start;
                    ASSERT_EQ(row.aInk, want.aInk) << "row " << y << " from " << start;
                }
            }
        }
    }
}

// The ink amount of each dot level is the halftoner's for the page's print
// mode, media ("N" 05) and paper: read from the stream, looked up in the
// mode table as the halftoner looks it up.
TEST(DotModel, TheDotAmountsAreTheHalftonersForTheModeAndMedia) {
    struct Case {
        std::uint16_t wPrintMode;
        std::int16_t nMediaType;
        std::array<int, 3> aAmounts;
    };
    constexpr Case kCases[] = {
        {0x107, 0, {1023, 1023, 1023}},  // one bit: a dot is a full cell
        {0x300, 0, {1023, 1023, 1023}},  // ordered dither
        {0x2205, 0, {302, 422, 1023}},   // Fast, two bits
        {0x2300, 0, {302, 422, 1023}},   // Normal
        {0x2300, 9, {302, 422, 1023}},   // a coated medium without a row of its own
        {0x2500, 0, {600, 800, 1536}},   // Fine
        {0x2500, 1, {600, 800, 1536}},   // Fine on inkjet paper
        {0x2600, 0, {600, 800, 1536}},   // Photo
        {0x2600, 9, {480, 600, 1536}},   // Photo on QuarnelGlossy
        {0x2700, 11, {480, 600, 1536}},  // Highest on media type 11
        {0x3700, 0, {600, 800, 1536}},   // Highest, black only
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.wPrintMode);
        SCOPED_TRACE(c.nMediaType);
        JobSpec spec;
        spec.wPrintMode = c.wPrintMode;
        spec.nMediaType = c.nMediaType;
        spec.nSourceLines = 20;
        const DecodedPage page = Decode(spec, BlankPage(spec));
        EXPECT_EQ(page.layout.aDotAmounts, c.aAmounts);
    }
}

TEST(DotModel, DotSizesFromTheCommandLine) {
    DotSizes sizes;
    EXPECT_EQ(ParseDotSizes("30,42.5,60", sizes), "");
    EXPECT_EQ(sizes.aMicrons[1], 42.5);
    for (const char* bad : {"", "30,40", "30,40,60,70", "30,,60", "0,40,60", "30,40,401",
                            "50,40,60", "30,40,6x", "-1,40,60"}) {
        sizes = kSizes;
        EXPECT_NE(ParseDotSizes(bad, sizes), "") << bad;
        EXPECT_EQ(sizes.aMicrons[2], kSizes.aMicrons[2]) << bad;
    }
}

}  // namespace
}  // namespace qn::inkview::test
