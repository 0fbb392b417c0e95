// The simulated print draws the ink the stream asks for: flat patches of
// several ink amounts printed by the real filter in every class, colour and
// mono, and over each of them the share of the paper the preview inks equals
// the mean ink amount of the patch's dots (each dot its level's amount of a
// full cell) within 2 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/setup/PrintModeTraits.h"
#include "tests/e2e/E2eJob.h"
#include "tools/inkview/DotModel.h"
#include "tools/inkview/ImageWriter.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::e2e {
namespace {

// Patches of 96 x 96 pixels at 600 dpi (a quarter at Draft, half at Fast),
// side by side: greys, then tints of the three colours.
constexpr int kPatch600 = 96;
constexpr std::array<std::array<int, 3>, 8> kPatches = {{
    {230, 230, 230},
    {179, 179, 179},
    {128, 128, 128},
    {77, 77, 77},
    {26, 26, 26},
    {128, 255, 255},
    {255, 128, 255},
    {255, 255, 128},
}};

std::string PatchPage(int patch) {
    const int w = patch * static_cast<int>(kPatches.size()), h = patch;
    std::string page = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const int c : kPatches[static_cast<std::size_t>(x / patch)])
                page += static_cast<char>(c);
    return page;
}

struct Measured {
    double fAmount = 0;    // mean ink amount of the dots, of a full cell
    double fCoverage = 0;  // share of the paper the preview inks
};

class InkAmountPreview : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(InkAmountPreview, CoverageEqualsTheInkAmountOfFlatPatches) {
    const auto [resolution, color] = GetParam();
    const int scale = std::string(resolution) == "Draft"  ? 4
                      : std::string(resolution) == "Fast" ? 2
                                                          : 1;
    const int patch = kPatch600 / scale;
    JobDir job("Legal:patches\t" + std::to_string(kPatch600 * kPatches.size()) + "\t" +
               std::to_string(kPatch600) + "\n");
    const std::string pages = (job.Dir() / "patches.ppm").string();
    test::WriteFile(pages, PatchPage(patch));
    const test::RunResult print = job.Print(
        {{"PaperType", "Legal"}, {"RResolution", resolution}, {"ColorOrMono", color}}, pages);
    ASSERT_EQ(print.nExitStatus, 0) << print.sErr;

    const std::span<const std::uint8_t> stream(
        reinterpret_cast<const std::uint8_t*>(print.sOut.data()), print.sOut.size());
    inkview::Job parsed;
    ASSERT_FALSE(inkview::ParseStream(stream, parsed));
    inkview::DecodedPage page;
    ASSERT_FALSE(inkview::DecodePage(stream, parsed.aPages[0], {}, page));
    const inkview::DotGeometry g = inkview::GeometryOf(page);
    const inkview::PixelSize pixel = inkview::PicturePixel(g, {});
    inkview::DotRaster raster(page.image, g, inkview::InkAmountShapes(page), pixel.nWidth,
                              pixel.nHeight, true);
    const std::uint16_t mode = page.layout.wPrintMode;
    const int across = HorizontalRepeat(mode);  // dots per page pixel
    const int down = OutputLinesPerSourceLine(mode);
    const int rowsPerLine = std::max(1, g.SquareRepeat());

    // The middle half of each patch, away from where diffusion settles.
    std::array<std::array<Measured, inkview::kInks>, kPatches.size()> measured{};
    std::array<std::array<double, inkview::kInks>, kPatches.size()> samples{};
    inkview::CoverageRow row;
    const int y0 = patch / 4 * down, y1 = patch * 3 / 4 * down;
    for (int y = 0; y < raster.Height(); ++y) {
        raster.NextRow(row);
        const int line = y / rowsPerLine;
        if (line < y0 || line >= y1) continue;
        for (std::size_t p = 0; p < kPatches.size(); ++p) {
            const int x0 = (static_cast<int>(p) * patch + patch / 4) * across;
            const int x1 = (static_cast<int>(p) * patch + patch * 3 / 4) * across;
            for (int ink = 0; ink < inkview::kInks; ++ink) {
                auto& m = measured[p][static_cast<std::size_t>(ink)];
                for (int x = x0; x < x1; ++x) {
                    m.fCoverage +=
                        row.aInk[static_cast<std::size_t>(ink)][static_cast<std::size_t>(x)];
                    samples[p][static_cast<std::size_t>(ink)] += raster.SamplesPerPixel();
                    if (y % rowsPerLine == 0) {
                        const int level = page.image.Level(ink, line, x);
                        if (level > 0)
                            m.fAmount += page.layout.aDotAmounts[static_cast<std::size_t>(
                                page.layout.bTwoBits ? level - 1 : 0)];
                    }
                }
            }
        }
    }
    const double cells = static_cast<double>(y1 - y0) * (patch / 2) * across;
    for (std::size_t p = 0; p < kPatches.size(); ++p)
        for (int ink = 0; ink < inkview::kInks; ++ink) {
            const Measured& m = measured[p][static_cast<std::size_t>(ink)];
            const double amount = m.fAmount / (cells * inkview::kFullCellAmount);
            const double coverage = m.fCoverage / samples[p][static_cast<std::size_t>(ink)];
            // Within 2 % of the amount (and a tenth of a per cent where
            // there is next to no ink).
            EXPECT_NEAR(coverage, amount, 0.02 * amount + 0.001)
                << "patch " << p << " ink " << inkview::kInkNames[ink];
        }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, InkAmountPreview,
                         ::testing::Combine(::testing::Values("Draft", "Fast", "Normal", "Fine",
                                                              "Photo", "Highest"),
                                            ::testing::Values("Color", "Mono")),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param)) +
                                    std::get<1>(param.param);
                         });

}  // namespace
}  // namespace qn::e2e
