// Whole jobs through the real programs: testpage makes the page, inkfilter
// prints it, inkview decodes the stream. Every print-mode class, colour and
// mono, diffusion and dither, mirror, borderless paper and an envelope; the
// dots must sit where the page has colour, in the inks that colour needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// Small pages keep the suite fast: 320 x 256 dots at 600 dpi, a quarter of
// that at Draft and half at Fast; the ramp page is only a strip.
constexpr const char* kSmallPapers =
    "A4:e2e page\t320\t256\n"
    "QnA4_B:e2e borderless page\t320\t256\n"
    "Env10:e2e envelope\t320\t256\n"
    "Legal:e2e ramp strip\t320\t96\n";

struct ClassGeometry {
    const char* pszResolution;
    int nInputWidth;  // pixels of the page
    int nInputHeight;
    int nRepeatX;  // dots per input pixel across
    int nRepeatY;  // ink rows per input line
    int nDpi;      // input lines per inch
};

// Every quality of the family table, with the page of the small papers at
// its resolution and the dots the printer makes of each pixel.
std::vector<ClassGeometry> Classes() {
    std::vector<ClassGeometry> classes;
    for (const family::Quality& q : family::kQualities)
        classes.push_back({q.pszName, 320 * q.nPageDpi / 600, 256 * q.nPageDpi / 600,
                           q.nDotsAcross / q.nPageDpi, q.nDotsDown / q.nPageDpi, q.nPageDpi});
    return classes;
}
const std::vector<ClassGeometry> kClasses = Classes();

struct Box {
    int x0 = 0;  // inclusive
    int y0 = 0;
    int x1 = 0;  // exclusive
    int y1 = 0;
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Box of the dots of one ink picture; empty (x1 = 0) when it has none.
Box DotBounds(const Picture& p, std::uint64_t* dots) {
    Box b{p.nWidth, p.nHeight, 0, 0};
    *dots = 0;
    for (int y = 0; y < p.nHeight; ++y) {
        for (int x = 0; x < p.nWidth; ++x) {
            if (p.At(x, y) != 255) {
                ++*dots;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1),
                     std::max(b.y1, y + 1)};
            }
        }
    }
    return b;
}

// Share of the box's dot positions that hold a dot of the ink.
double Coverage(const Picture& p, const Box& box) {
    std::uint64_t dots = 0;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            dots += p.At(x, y) != 255 ? 1 : 0;
        }
    }
    const auto area = static_cast<double>(box.x1 - box.x0) * (box.y1 - box.y0);
    return area > 0 ? static_cast<double>(dots) / area : 0.0;
}

// The input rectangle in ink dots, grown by `slack` dots on every side for
// the error that diffusion carries over the edge.
Box ScaledBox(const ClassGeometry& g, int x, int y, int w, int h, int slack) {
    return {x * g.nRepeatX - slack, y * g.nRepeatY - slack, (x + w) * g.nRepeatX + slack,
            (y + h) * g.nRepeatY + slack};
}

const ClassGeometry& ClassOf(const std::string& resolution) {
    for (const ClassGeometry& g : kClasses) {
        if (resolution == g.pszResolution) {
            return g;
        }
    }
    throw std::invalid_argument(resolution);
}

void ExpectCleanStream(const test::RunResult& print) {
    EXPECT_EQ(print.nExitStatus, 0) << print.sErr;
    EXPECT_NE(print.sErr.find("INFO: The printer is ready to print.\n"), std::string::npos)
        << print.sErr;
    // The form feed, held back with a zero byte after it on buffered pages,
    // then the reset.
    const std::string end =
        print.sOut.substr(print.sOut.size() - std::min<std::size_t>(print.sOut.size(), 4));
    EXPECT_TRUE(end.ends_with(std::string("\x0C\x1B\x40", 3)) ||
                end == std::string("\x0C\x00\x1B\x40", 4))
        << "the stream does not end with a form feed and ESC @";
}

// The page's paper feed covers its length, and the head moves on past the
// last line by less than an inch.
void ExpectFeedCoversPage(const SheetView& sheet, const ClassGeometry& g) {
    const std::uint64_t length =
        static_cast<std::uint64_t>(g.nInputHeight) * 24000 / static_cast<std::uint64_t>(g.nDpi);
    EXPECT_GE(sheet.nPaperFeed, length);
    EXPECT_LT(sheet.nPaperFeed, length + 24000);
    EXPECT_GE(sheet.nLines, g.nInputHeight * g.nRepeatY);
    EXPECT_TRUE(sheet.aWarnings.empty()) << sheet.aWarnings.front();
}

struct RectCase {
    const char* pszResolution;
    const char* pszColor;     // ColorOrMono
    const char* pszDocument;  // Photo: error diffusion, Graphics: ordered dither
};

void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.pszResolution << " " << c.pszColor << " " << c.pszDocument;
}

class E2eRectangle : public ::testing::TestWithParam<RectCase> {};

// A red rectangle on white: magenta and yellow dots inside it and nowhere
// else in colour, black only in mono.
TEST_P(E2eRectangle, DotsOnlyInsideTheColouredRectangle) {
    const RectCase& c = GetParam();
    const ClassGeometry& g = ClassOf(c.pszResolution);
    JobDir job(kSmallPapers);
    const int x = g.nInputWidth / 3;
    const int y = g.nInputHeight / 3;
    const int w = g.nInputWidth / 3;
    const int h = g.nInputHeight / 3;
    const std::string page = job.MakePages("rect", "A4", c.pszResolution,
                                           {"--pattern", "rect", "--color", "FF0000", "--rect",
                                            std::to_string(x) + "," + std::to_string(y) + "," +
                                                std::to_string(w) + "," + std::to_string(h)});
    const test::RunResult print = job.Print({{"PaperType", "A4"},
                                             {"RResolution", c.pszResolution},
                                             {"ColorOrMono", c.pszColor},
                                             {"Document", c.pszDocument}},
                                            page);
    ExpectCleanStream(print);
    const StreamView view = job.View(print.sOut);
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    ASSERT_EQ(view.aSheets.size(), 1u);
    const SheetView& sheet = view.aSheets[0];
    ExpectFeedCoversPage(sheet, g);

    const Box allowed = ScaledBox(g, x, y, w, h, 2 * g.nRepeatX);
    const Box inner = ScaledBox(g, x, y, w, h, -2 * g.nRepeatX);
    const bool mono = std::string(c.pszColor) == "Mono";
    for (int ink = 0; ink < kInkCount; ++ink) {
        SCOPED_TRACE(kInkNames[static_cast<std::size_t>(ink)]);
        const Picture& p = sheet.aInk[static_cast<std::size_t>(ink)];
        std::uint64_t dots = 0;
        const Box bounds = DotBounds(p, &dots);
        EXPECT_EQ(dots, sheet.aDots[static_cast<std::size_t>(ink)]);
        const bool needed = mono ? ink == 3 : (ink == 1 || ink == 2);
        if (!needed) {
            EXPECT_EQ(dots, 0u);
            continue;
        }
        ASSERT_GT(dots, 0u);
        EXPECT_GE(bounds.x0, allowed.x0);
        EXPECT_GE(bounds.y0, allowed.y0);
        EXPECT_LE(bounds.x1, allowed.x1);
        EXPECT_LE(bounds.y1, allowed.y1);
        EXPECT_GT(Coverage(p, inner), 0.3);
    }
}

std::vector<RectCase> AllRectCases() {
    std::vector<RectCase> cases;
    for (const ClassGeometry& g : kClasses) {
        for (const char* color : {"Color", "Mono"}) {
            for (const char* document : {"Photo", "Graphics"}) {
                cases.push_back({g.pszResolution, color, document});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, E2eRectangle, ::testing::ValuesIn(AllRectCases()),
                         [](const ::testing::TestParamInfo<RectCase>& param) {
                             return std::string(param.param.pszResolution) + param.param.pszColor +
                                    param.param.pszDocument;
                         });

// Mirror printing sends the rows right to left: a rectangle at the left edge
// comes out at the right, and back in place when inkview undoes the mirror.
TEST(E2eMirror, RectangleComesOutMirrored) {
    for (const char* resolution : {"Draft", "Normal", "Fine"}) {
        SCOPED_TRACE(resolution);
        const ClassGeometry& g = ClassOf(resolution);
        JobDir job(kSmallPapers);
        const int x = g.nInputWidth / 8;
        const int w = g.nInputWidth / 8;
        const int y = g.nInputHeight / 4;
        const int h = g.nInputHeight / 4;
        const std::string page = job.MakePages("rect", "A4", resolution,
                                               {"--pattern", "rect", "--color", "000000", "--rect",
                                                std::to_string(x) + "," + std::to_string(y) + "," +
                                                    std::to_string(w) + "," + std::to_string(h)});
        const test::RunResult print = job.Print(
            {{"PaperType", "A4"}, {"RResolution", resolution}, {"MirrorPrint", "ON"}}, page);
        ExpectCleanStream(print);

        const StreamView asPrinted = job.View(print.sOut);
        ASSERT_EQ(asPrinted.nStatus, 0) << asPrinted.sErr;
        ASSERT_EQ(asPrinted.aSheets.size(), 1u);
        std::uint64_t dots = 0;
        const Box printed = DotBounds(asPrinted.aSheets[0].aInk[3], &dots);
        ASSERT_GT(dots, 0u);
        EXPECT_GE(printed.x0, asPrinted.aSheets[0].nWidth / 2);

        const StreamView restored = job.View(print.sOut, {"--mirror"});
        ASSERT_EQ(restored.nStatus, 0) << restored.sErr;
        const Box back = DotBounds(restored.aSheets[0].aInk[3], &dots);
        const Box allowed = ScaledBox(g, x, y, w, h, 2 * g.nRepeatX);
        EXPECT_GE(back.x0, allowed.x0);
        EXPECT_LE(back.x1, allowed.x1);
        EXPECT_GE(back.y0, allowed.y0);
        EXPECT_LE(back.y1, allowed.y1);
    }
}

struct PaperCase {
    const char* pszPaper;
    const char* pszResolution;
    int nRasterMethod;  // as inkview derives it from the stream
};

// Borderless paper (raster-method key 0x80 above Draft) and an envelope on
// plain paper (method 16) decode cleanly with the dots in place.
TEST(E2ePapers, BorderlessAndEnvelopeLayouts) {
    const PaperCase cases[] = {
        {"QnA4_B", "Draft", 0},  {"QnA4_B", "Fast", 0},  {"QnA4_B", "Normal", 0},
        {"QnA4_B", "Fine", 0},   {"Env10", "Draft", 16}, {"Env10", "Fast", 16},
        {"Env10", "Normal", 16}, {"Env10", "Fine", 16},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszPaper) + " " + c.pszResolution);
        const ClassGeometry& g = ClassOf(c.pszResolution);
        JobDir job(kSmallPapers);
        const int x = g.nInputWidth / 4;
        const int y = g.nInputHeight / 2;
        const int w = g.nInputWidth / 2;
        const int h = g.nInputHeight / 3;
        const std::string page = job.MakePages("rect", c.pszPaper, c.pszResolution,
                                               {"--pattern", "rect", "--color", "0000FF", "--rect",
                                                std::to_string(x) + "," + std::to_string(y) + "," +
                                                    std::to_string(w) + "," + std::to_string(h)});
        const test::RunResult print =
            job.Print({{"PaperType", c.pszPaper}, {"RResolution", c.pszResolution}}, page);
        ExpectCleanStream(print);
        const StreamView view = job.View(print.sOut);
        ASSERT_EQ(view.nStatus, 0) << view.sErr;
        ASSERT_EQ(view.aSheets.size(), 1u);
        const SheetView& sheet = view.aSheets[0];
        EXPECT_EQ(sheet.nRasterMethod, c.nRasterMethod);
        ExpectFeedCoversPage(sheet, g);
        const Box allowed = ScaledBox(g, x, y, w, h, 2 * g.nRepeatX);
        std::uint64_t total = 0;
        for (int ink = 0; ink < kInkCount; ++ink) {
            std::uint64_t dots = 0;
            const Box b = DotBounds(sheet.aInk[static_cast<std::size_t>(ink)], &dots);
            total += dots;
            if (dots != 0) {
                EXPECT_GE(b.x0, allowed.x0) << kInkNames[static_cast<std::size_t>(ink)];
                EXPECT_LE(b.x1, allowed.x1) << kInkNames[static_cast<std::size_t>(ink)];
                EXPECT_GE(b.y0, allowed.y0) << kInkNames[static_cast<std::size_t>(ink)];
                EXPECT_LE(b.y1, allowed.y1) << kInkNames[static_cast<std::size_t>(ink)];
            }
        }
        EXPECT_GT(total, 0u);
        EXPECT_GT(sheet.aDots[0], 0u);  // blue needs cyan
        EXPECT_EQ(sheet.aDots[2], 0u);  // and no yellow
    }
}

// A grey ramp of eight steps, white to black: the print darkens from step
// to step in every class.
TEST(E2eTone, GreyRampCoverageRisesFromWhiteToBlack) {
    constexpr int kSteps = 8;
    for (const ClassGeometry& g : kClasses) {
        for (const char* color : {"Color", "Mono"}) {
            SCOPED_TRACE(std::string(g.pszResolution) + " " + color);
            JobDir job(kSmallPapers);
            const std::string page =
                job.MakePages("ramp", "Legal", g.pszResolution,
                              {"--pattern", "ramp", "--steps", std::to_string(kSteps)});
            const test::RunResult print = job.Print(
                {{"PaperType", "Legal"}, {"RResolution", g.pszResolution}, {"ColorOrMono", color}},
                page);
            ExpectCleanStream(print);
            const StreamView view = job.View(print.sOut);
            ASSERT_EQ(view.nStatus, 0) << view.sErr;
            ASSERT_EQ(view.aSheets.size(), 1u);
            const SheetView& sheet = view.aSheets[0];
            std::vector<double> ink(kSteps, 0.0);
            const int rows = g.nInputHeight * 96 / 256 * g.nRepeatY;  // the strip's lines
            for (int s = 0; s < kSteps; ++s) {
                // The middle of each step, away from its edges.
                const int x0 = (s * g.nInputWidth / kSteps + 2) * g.nRepeatX;
                const int x1 = ((s + 1) * g.nInputWidth / kSteps - 2) * g.nRepeatX;
                // Per dot position the darkest ink there: larger dots count for more.
                double darkness = 0;
                for (int y = 0; y < rows; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        int darkest = 0;
                        for (const Picture& p : sheet.aInk) {
                            darkest = std::max(darkest, 255 - p.At(x, y));
                        }
                        darkness += darkest;
                    }
                }
                ink[static_cast<std::size_t>(s)] = darkness / (255.0 * (x1 - x0) * rows);
            }
            EXPECT_EQ(ink.front(), 0.0);
            for (int s = 1; s < kSteps; ++s) {
                EXPECT_GT(ink[static_cast<std::size_t>(s)], ink[static_cast<std::size_t>(s - 1)])
                    << "step " << s;
            }
        }
    }
}

}  // namespace
}  // namespace qn::e2e

namespace qn::e2e {
namespace {

// The test chart (patches, ramps, a hue sweep, fine lines and text) in every
// class, colour and mono, mirrored or not, two pages a job: inkview finds
// every byte in its place, and every sheet feeds the whole page length.
class E2eChart : public ::testing::TestWithParam<ClassGeometry> {};

TEST_P(E2eChart, DecodesCleanly) {
    const ClassGeometry& g = GetParam();
    for (const char* color : {"Color", "Mono"}) {
        for (const char* mirror : {"OFF", "ON"}) {
            SCOPED_TRACE(std::string(color) + " mirror " + mirror);
            JobDir job(kSmallPapers);
            const std::string pages =
                job.MakePages("chart", "A4", g.pszResolution, {"--pages", "2", "--page-marks"});
            const test::RunResult print = job.Print({{"PaperType", "A4"},
                                                     {"RResolution", g.pszResolution},
                                                     {"ColorOrMono", color},
                                                     {"MirrorPrint", mirror}},
                                                    pages);
            ExpectCleanStream(print);
            // Mirrored rows are read back right to left.
            const bool mirrored = std::string(mirror) == "ON";
            const StreamView view = job.View(
                print.sOut,
                mirrored ? std::vector<std::string>{"--mirror"} : std::vector<std::string>{},
                false);
            ASSERT_EQ(view.nStatus, 0) << view.sErr;
            ASSERT_EQ(view.aSheets.size(), 2u);
            for (const SheetView& sheet : view.aSheets) {
                ExpectFeedCoversPage(sheet, g);
                EXPECT_GT(sheet.aDots[3], 0u);  // the text is black
            }
        }
    }
}

void PrintTo(const ClassGeometry& g, std::ostream* os) {
    *os << g.pszResolution;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, E2eChart, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassGeometry>& param) {
                             return std::string(param.param.pszResolution);
                         });

}  // namespace
}  // namespace qn::e2e
