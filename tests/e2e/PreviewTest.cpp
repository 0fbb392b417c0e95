// The simulated print of the test chart, through the real programs: with
// the dots of the stream's own ink amounts the chart's grey steps print from
// paper white, darker step by step, at every quality; with the fixed dot
// diameters the same page printed at Normal and at Highest looks alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/E2eJob.h"
#include "tools/testpage/Patterns.h"

namespace qn::e2e {
namespace {

// A chart of 2.4 x 3.2 inches: its grey steps are about 120 x 100 pixels.
constexpr int kPageWidth = 1440;
constexpr int kPageHeight = 1920;
constexpr const char* kChartPaper = "A4:e2e chart\t1440\t1920\n";
constexpr int kGreySteps = 11;

// How far the two prints with the fixed diameters may differ, in CIE L* (0
// black to 100 white), at each grey step and over the eleven on average.
// From white to mid grey they agree within about 2; the widest gap, about
// 13, is at 80 % grey, where Highest prints its black in dense small dots
// and Normal in fewer, larger ones.
constexpr double kStepTolerance = 15.0;
constexpr double kMeanTolerance = 4.0;

double Linear(std::uint8_t code) {
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Lightness(double luminance) {
    const double f = luminance > 0.008856 ? std::cbrt(luminance) : 7.787 * luminance + 16.0 / 116;
    return 116 * f - 16;
}

// L* of the middle of each grey step of the printed chart; the picture has
// one pixel per page pixel.
std::vector<double> GreyStepLightness(const Picture& print) {
    testpage::PatternOptions options;
    options.kind = testpage::Pattern::kChart;
    const testpage::PageRenderer chart(options, kPageWidth, kPageHeight, 0);
    std::vector<double> lightness;
    for (int step = 0; step < kGreySteps; ++step) {
        const testpage::Rect r = chart.GreyStep(step);
        double sum = 0;
        int n = 0;
        for (int y = r.y + r.h / 5; y < r.y + r.h * 4 / 5; ++y)
            for (int x = r.x + r.w / 5; x < r.x + r.w * 4 / 5; ++x, ++n)
                sum += 0.2126 * Linear(print.At(x, y, 0)) + 0.7152 * Linear(print.At(x, y, 1)) +
                       0.0722 * Linear(print.At(x, y, 2));
        lightness.push_back(Lightness(sum / n));
    }
    return lightness;
}

// The grey steps' L* of the chart printed at `resolution`, drawn with
// inkview's own options `model` besides.
std::vector<double> PrintChart(const char* resolution, int shrink,
                               const std::vector<std::string>& model = {}) {
    JobDir job(kChartPaper);
    const std::string page = job.MakePages("chart", "A4", resolution, {});
    const test::RunResult print =
        job.Print({{"PaperType", "A4"}, {"RResolution", resolution}}, page);
    EXPECT_EQ(print.nExitStatus, 0) << print.sErr;
    const std::string stream = (job.Dir() / "chart.prn").string();
    test::WriteFile(stream, print.sOut);
    const std::string prefix = (job.Dir() / "chart").string();
    std::vector<std::string> argv = {InkviewPath(),
                                     stream,
                                     "-q",
                                     "--out",
                                     prefix,
                                     "--images",
                                     "print",
                                     "--format",
                                     "pnm",
                                     "--shrink",
                                     std::to_string(shrink)};
    argv.insert(argv.end(), model.begin(), model.end());
    const test::RunResult view = test::RunProgram(argv);
    EXPECT_EQ(view.nExitStatus, 0) << view.sErr;
    Picture picture;
    if (!ReadPicture(prefix + "-p1-print.ppm", &picture) || picture.nChannels != 3 ||
        picture.nWidth < kPageWidth || picture.nHeight < kPageHeight) {
        ADD_FAILURE() << resolution << ": no print picture of the page's size";
        return {};
    }
    return GreyStepLightness(picture);
}

// Every quality's grey steps, drawn with the ink the stream asks for, go
// from paper white down, each darker than the one before. (How dark the
// last ones get differs from quality to quality: docs/QUALITIES.md.)
TEST(E2ePreview, TheGreyStepsGetDarkerStepByStepAtEveryQuality) {
    struct Quality {
        const char* pszName;
        int nShrink;  // picture pixels to a pixel of 1/600 inch
    };
    for (const Quality q : {Quality{"Draft", 1}, Quality{"Fast", 1}, Quality{"Normal", 1},
                            Quality{"Fine", 2}, Quality{"Photo", 2}, Quality{"Highest", 2}}) {
        SCOPED_TRACE(q.pszName);
        const std::vector<double> steps = PrintChart(q.pszName, q.nShrink);
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(kGreySteps));
        EXPECT_GT(steps.front(), 99.0);
        for (int step = 1; step < kGreySteps; ++step)
            EXPECT_LT(steps[static_cast<std::size_t>(step)],
                      steps[static_cast<std::size_t>(step - 1)] - 0.2)
                << "step " << step;
    }
}

TEST(E2ePreview, NormalAndHighestPrintTheChartsGreyStepsAlikeWithFixedDiameters) {
    // Normal's pictures have a pixel per dot at 600 dpi; Highest's dots are
    // 1/1200 inch apart, so two by two of them make a page pixel.
    const std::vector<std::string> discs = {"--dot-sizes", "32,44,64"};
    const std::vector<double> normal = PrintChart("Normal", 1, discs);
    const std::vector<double> highest = PrintChart("Highest", 2, discs);
    ASSERT_EQ(normal.size(), static_cast<std::size_t>(kGreySteps));
    ASSERT_EQ(highest.size(), static_cast<std::size_t>(kGreySteps));
    double totalGap = 0;
    for (int step = 0; step < kGreySteps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const double n = normal[static_cast<std::size_t>(step)];
        const double h = highest[static_cast<std::size_t>(step)];
        if (step > 0) {
            EXPECT_LT(n, normal[static_cast<std::size_t>(step - 1)]) << "Normal";
            EXPECT_LT(h, highest[static_cast<std::size_t>(step - 1)]) << "Highest";
        }
        EXPECT_NEAR(n, h, kStepTolerance);
        totalGap += std::fabs(n - h);
    }
    EXPECT_GT(normal.front(), 99.0);
    EXPECT_GT(highest.front(), 99.0);
    // Solid black is solid: every sample of the step is inked.
    EXPECT_LT(normal.back(), 0.5);
    EXPECT_LT(highest.back(), 0.5);
    EXPECT_LT(totalGap / kGreySteps, kMeanTolerance);
    std::string table;
    for (int step = 0; step < kGreySteps; ++step) {
        char cell[32];
        std::snprintf(cell, sizeof cell, " %5.1f/%5.1f", normal[static_cast<std::size_t>(step)],
                      highest[static_cast<std::size_t>(step)]);
        table += cell;
    }
    RecordProperty("lightness_normal_highest", table);
}

}  // namespace
}  // namespace qn::e2e
