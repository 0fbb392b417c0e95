// Times the halftone line kernels alone: every mode row halftones bands of an
// A4-wide colour page (a smooth gradient with a fine pattern, so that the
// conversion cache sees realistic runs) in the chunks the band pipeline uses,
// and the input megapixels per second are printed per row.
//
//   halftone_bench [BANDS]      (default 4 bands of 512 lines)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/ModeTables.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace {

constexpr int kWidth = 4800;  // about A4 at 600 dpi, less the margins
constexpr int kBandLines = 512;

struct Tables {
    std::vector<std::uint8_t> adjust = std::vector<std::uint8_t>(6 * qn::kAdjustSize);
    std::vector<std::uint16_t> lut = std::vector<std::uint16_t>(qn::kLutValues);
    std::vector<std::uint16_t> curves = std::vector<std::uint16_t>(4 * qn::kExpandedSize);
    std::vector<std::int16_t> offsets = std::vector<std::int16_t>(4 * qn::kExpandedSize, 0);
    std::vector<std::uint16_t> gray = std::vector<std::uint16_t>(256);

    Tables() {
        for (int t = 0; t < 6; ++t)
            for (int i = 0; i < qn::kAdjustSize; ++i)
                adjust[static_cast<std::size_t>(t * qn::kAdjustSize + i)] =
                    static_cast<std::uint8_t>(i);
        // A plain subtractive table: cyan from red, magenta from green,
        // yellow from blue, black from the darkest of the three.
        for (int r = 0; r < 17; ++r)
            for (int g = 0; g < 17; ++g)
                for (int b = 0; b < 17; ++b) {
                    std::uint16_t* node = lut.data() + qn::LutNode(r, g, b);
                    node[0] = static_cast<std::uint16_t>((16 - r) * 1023 / 16);
                    node[1] = static_cast<std::uint16_t>((16 - g) * 1023 / 16);
                    node[2] = static_cast<std::uint16_t>((16 - b) * 1023 / 16);
                    node[3] = static_cast<std::uint16_t>((16 - std::max({r, g, b})) * 1023 / 32);
                }
        for (int i = 0; i < 4; ++i)
            for (int v = 0; v < qn::kExpandedSize; ++v)
                curves[static_cast<std::size_t>(i * qn::kExpandedSize + v)] =
                    static_cast<std::uint16_t>(v);
        for (int a = 0; a < 256; ++a)
            gray[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(a * 1023 / 255);
    }
};

std::vector<std::uint8_t> MakeBand() {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * 3 * kBandLines);
    for (int y = 0; y < kBandLines; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p =
                px.data() +
                (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
            p[1] = static_cast<std::uint8_t>((y / 4) * 2);
            p[2] = static_cast<std::uint8_t>(((x / 8) % 2) * 128 + 64);
        }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    const int bands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    Tables tables;
    std::vector<std::uint8_t> raster = MakeBand();
    std::vector<std::uint8_t> bandLine(qn::kBandLineSize);
    std::array<std::vector<std::int16_t>, 4> errorLines;
    for (auto& e : errorLines) e.assign(2 * qn::kPlaneBytes * 8 + 8, 0);  // the widest output line

    std::printf("%-8s %-7s %10s\n", "row", "method", "Mpx/s");
    auto run = [&](std::uint8_t method, std::uint32_t key) {
        qn::EngineContext ctx{};
        qn::HalftoneState state{};
        ctx.pHalftoneState = &state;
        ctx.nColorMode = qn::kColorModeColor;
        ctx.nMediaType = qn::kMediaTransparency;  // no media step in the diffusion key
        ctx.wPrintMode = static_cast<std::uint16_t>(key);
        ctx.nHalftoneMethod = method;
        ctx.pAdjustTables = tables.adjust.data();
        ctx.pColorLut = tables.lut.data();
        ctx.pInkCurves = tables.curves.data();
        ctx.pKOffsets = tables.offsets.data();
        ctx.pGrayCurve = tables.gray.data();
        ctx.wInkLimit = 2400;
        ctx.pErrorLineC = errorLines[0].data();
        ctx.pErrorLineM = errorLines[1].data();
        ctx.pErrorLineY = errorLines[2].data();
        ctx.pErrorLineK = errorLines[3].data();
        ctx.pBandLine = bandLine.data();
        ctx.wBandHeight = kBandLines;
        qn::LoadModeRow(&ctx);
        const int repeat = static_cast<int>(ctx.nHorizontalRepeat);
        // The output line of a doubled row must fit its plane: fewer columns.
        const int width = std::min(kWidth, static_cast<int>(ctx.nPlaneStride) *
                                               static_cast<int>(ctx.nPixelsPerByte) / repeat);
        qn::SeedErrorLines(&ctx, width * repeat);
        qn::BandInfo band{};
        band.nWidth = width;
        band.nLines = kBandLines;
        band.nLineBytes = kWidth * 3;
        band.pData = band.pDataCur = raster.data();
        const int chunk =
            ctx.nPlaneStride == qn::kWidePlaneBytes ? qn::kDoubledChunkLines : qn::kChunkLines;
        unsigned ink = 0;
        qn::KernelScratch scratch;
        qn::KernelContext kc{bandLine.data(), &scratch};
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < bands; ++b) {
            ctx.wBandIndex = static_cast<std::uint16_t>(b);
            scratch.ForgetColours();  // a band's tables, as the band pipeline does
            for (int first = 0; first < kBandLines; first += chunk)
                ink |= ctx.pfnLineKernel(&ctx, first, &band, chunk, 0, width, &kc);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double megapixels = static_cast<double>(width) * kBandLines * bands / 1e6;
        std::printf("0x%-6x %-7s %10.1f%s\n", key,
                    method == qn::kMethodDither ? "dither" : "diffuse", megapixels / seconds,
                    ink != 0 ? "" : " (no ink?)");
    };
    for (const qn::DitherModeRow& row : qn::kDitherModeTable) run(qn::kMethodDither, row.nKey);
    for (const qn::DiffusionModeRow& row : qn::kDiffusionModeTable)
        run(qn::kMethodDiffusion, row.nKey);
    return 0;
}
