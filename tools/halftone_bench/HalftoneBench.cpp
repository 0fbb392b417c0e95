// Times the halftone line kernels alone, on one thread, in the chunks the band
// pipeline uses. Without a page every mode row halftones bands of a synthetic
// A4-wide colour page (a smooth gradient with a fine pattern) through plain
// tables; with --page a real PPM page (one of the benchmark's pages at the
// mode's resolution) goes through the built-in colour tables of the mode,
// band by band over each band's ink range, as the filter halftones it. Per
// row it prints the input megapixels per second and the nanoseconds per
// output pixel (input pixels times the horizontal repeat times the passes),
// both of the thread's CPU time, so that a busy machine's other work does not
// count.
//
//   halftone_bench [--bands N] [--page FILE.ppm] [--rows 0x2700,0x2300,...] [--repeat N]
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/ModeTables.h"
#include "engine/pipeline/BandPipeline.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace {

constexpr int kSyntheticWidth = 4800;  // about A4 at 600 dpi, less the margins
constexpr int kBandLines = 512;

// The tables of a synthetic run: identity adjustments, a plain subtractive
// colour table (cyan from red, magenta from green, yellow from blue, black
// from the darkest of the three), linear curves.
struct PlainTables {
    std::vector<std::uint8_t> adjust = std::vector<std::uint8_t>(6 * qn::kAdjustSize);
    std::vector<std::uint16_t> lut = std::vector<std::uint16_t>(qn::kLutValues);
    std::vector<std::uint16_t> curves = std::vector<std::uint16_t>(4 * qn::kExpandedSize);
    std::vector<std::int16_t> offsets = std::vector<std::int16_t>(4 * qn::kExpandedSize, 0);
    std::vector<std::uint16_t> gray = std::vector<std::uint16_t>(256);

    PlainTables() {
        for (int t = 0; t < 6; ++t)
            for (int i = 0; i < qn::kAdjustSize; ++i)
                adjust[static_cast<std::size_t>(t * qn::kAdjustSize + i)] =
                    static_cast<std::uint8_t>(i);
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

    void Use(qn::EngineContext& ctx) {
        ctx.pAdjustTables = adjust.data();
        ctx.pColorLut = lut.data();
        ctx.pInkCurves = curves.data();
        ctx.pKOffsets = offsets.data();
        ctx.pGrayCurve = gray.data();
        ctx.wInkLimit = 2400;
    }
};

// The memory the colour set-up fills with the built-in tables of a mode.
struct BuiltinTables {
    std::vector<std::uint8_t> adjust = std::vector<std::uint8_t>(1792);
    std::vector<std::uint16_t> curveArea = std::vector<std::uint16_t>(18432 / 2);
    std::vector<std::uint16_t> profile = std::vector<std::uint16_t>(qn::kProfileBufferBytes / 2);

    void Use(qn::EngineContext& ctx) {
        ctx.pAdjustTables = adjust.data();
        ctx.pCurveArea = curveArea.data();
        ctx.pCurveSet = profile.data();
        ctx.pProfileLut = profile.data() + qn::kProfileLutStart;
        ctx.pInkCurves = curveArea.data() + qn::kAreaInkStart;
        ctx.pKOffsets = reinterpret_cast<std::int16_t*>(curveArea.data() + qn::kAreaOffsetStart);
        ctx.pGrayCurve = curveArea.data() + qn::kAreaGrayStart;
        ctx.nDocumentType = qn::kDocumentPhoto;
        ctx.bColorMatch = 1;
        ctx.bNaturalColor = 1;
        qn::SelectBuiltinTables(&ctx, qn::kRenderNatural);
        qn::ExpandCurves(&ctx);
        qn::BuildAdjustTables(&ctx);
    }
};

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

Raster Synthetic() {
    Raster r{kSyntheticWidth, kBandLines, {}};
    r.pixels.resize(static_cast<std::size_t>(r.width) * 3 * kBandLines);
    for (int y = 0; y < kBandLines; ++y)
        for (int x = 0; x < r.width; ++x) {
            std::uint8_t* p =
                r.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) +
                                   static_cast<std::size_t>(x)) *
                                      3;
            p[0] = static_cast<std::uint8_t>(x * 255 / r.width);
            p[1] = static_cast<std::uint8_t>((y / 4) * 2);
            p[2] = static_cast<std::uint8_t>(((x / 8) % 2) * 128 + 64);
        }
    return r;
}

// A binary PPM page (P6, maxval 255).
bool ReadPage(const char* path, Raster* r) {
    std::ifstream in(path, std::ios::binary);
    // Header fields, each after white space and "#" comment lines.
    auto field = [&in] {
        std::string token;
        while (in >> token && token[0] == '#') in.ignore(1 << 20, '\n');
        return token;
    };
    const std::string magic = field();
    r->width = std::atoi(field().c_str());
    r->height = std::atoi(field().c_str());
    const int maxval = std::atoi(field().c_str());
    in.get();
    if (!in || magic != "P6" || maxval != 255 || r->width <= 0 || r->height <= 0) return false;
    r->pixels.resize(static_cast<std::size_t>(r->width) * 3 * static_cast<std::size_t>(r->height));
    in.read(reinterpret_cast<char*>(r->pixels.data()),
            static_cast<std::streamsize>(r->pixels.size()));
    return static_cast<bool>(in);
}

struct Options {
    int bands = 4;
    int repeat = 1;
    const char* page = nullptr;
    std::vector<std::uint32_t> rows;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        if (a == "--bands") {
            o->bands = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--repeat") {
            o->repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--page") {
            o->page = argv[++i];
        } else if (a == "--rows") {
            for (char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                o->rows.push_back(static_cast<std::uint32_t>(std::strtoul(p, &end, 0)));
                if (end == p) return false;
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            return false;
        }
    }
    return true;
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double seconds;
    double inputPixels;
    double outputPixels;
    unsigned ink;
};

// Halftones the raster (a page, or the synthetic band `bands` times) with
// the row of `key` of the method and returns the time of the kernel calls.
Timing Run(const Options& o, const Raster& raster, std::uint8_t method, std::uint32_t key) {
    qn::EngineContext ctx{};
    qn::HalftoneState state{};
    ctx.pHalftoneState = &state;
    ctx.nColorMode = qn::kColorModeColor;
    ctx.nMediaType = qn::kMediaTransparency;  // no media step in the diffusion key
    ctx.wPrintMode = static_cast<std::uint16_t>(key);
    ctx.nHalftoneMethod = method;
    PlainTables plain;
    BuiltinTables builtin;
    std::vector<std::uint8_t> bandLine(qn::kBandLineSize);
    std::array<std::vector<std::int16_t>, 4> errorLines;
    for (auto& e : errorLines) e.assign(2 * qn::kPlaneBytes * 8 + 8, 0);  // the widest output line
    ctx.pErrorLineC = errorLines[0].data();
    ctx.pErrorLineM = errorLines[1].data();
    ctx.pErrorLineY = errorLines[2].data();
    ctx.pErrorLineK = errorLines[3].data();
    ctx.pBandLine = bandLine.data();
    ctx.wBandHeight = kBandLines;
    qn::LoadModeRow(&ctx);
    if (o.page != nullptr)
        builtin.Use(ctx);
    else
        plain.Use(ctx);
    const int repeat = static_cast<int>(ctx.nHorizontalRepeat);
    qn::FastKernelShape shape{1, false};
    qn::FastKernelShapeOf(ctx.pfnLineKernel, &shape);
    // The output line must fit its plane: no more columns than it holds.
    const int width = std::min(raster.width, static_cast<int>(ctx.nPlaneStride) *
                                                 static_cast<int>(ctx.nPixelsPerByte) / repeat);
    qn::SeedErrorLines(&ctx, width * repeat);
    const int chunk = qn::ChunkLines(ctx.wPrintMode);
    const int bandCount =
        o.page != nullptr ? (raster.height + kBandLines - 1) / kBandLines : o.bands;
    qn::KernelScratch scratch;
    qn::KernelContext kc{bandLine.data(), &scratch};
    Timing t{0, 0, 0, 0};
    for (int pass = 0; pass < o.repeat; ++pass) {
        for (int b = 0; b < bandCount; ++b) {
            const int first = o.page != nullptr ? b * kBandLines : 0;
            qn::BandInfo band{};
            band.nWidth = width;
            band.nLines = std::min(kBandLines, raster.height - first);
            band.nLineBytes = raster.width * 3;
            band.pData = band.pDataCur =
                const_cast<std::uint8_t*>(raster.pixels.data()) +
                static_cast<std::size_t>(first) * static_cast<std::size_t>(band.nLineBytes);
            ctx.wBandIndex = static_cast<std::uint16_t>(b);
            int x0 = 0;
            int x1 = width;
            if (o.page != nullptr) {  // the band's ink range, as the filter finds it
                x0 = qn::FindInkStartX(&ctx, &band);
                if ((ctx.bBandHasInk & 1) == 0) continue;
                x1 = qn::FindInkEndX(&ctx, &band);
            }
            scratch.ForgetColours();  // a band's tables, as the band pipeline does
            const double start = ThreadSeconds();
            for (int line = 0; line < band.nLines; line += chunk) {
                const int n = std::min(chunk, band.nLines - line);
                t.ink |= ctx.pfnLineKernel(&ctx, line, &band, n, x0, x1 - x0, &kc);
            }
            t.seconds += ThreadSeconds() - start;
            const double in = static_cast<double>(x1 - x0) * band.nLines;
            t.inputPixels += in;
            t.outputPixels += in * repeat * shape.nPasses;
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: halftone_bench [--bands N] [--page FILE.ppm] [--rows KEY,...] "
                     "[--repeat N]\n");
        return 2;
    }
    Raster raster;
    if (o.page != nullptr ? !ReadPage(o.page, &raster) : (raster = Synthetic(), false)) {
        std::fprintf(stderr, "halftone_bench: %s is not a binary PPM page of maxval 255\n", o.page);
        return 1;
    }
    std::printf("%-8s %-7s %10s %12s\n", "row", "method", "Mpx/s", "ns/out px");
    auto run = [&](std::uint8_t method, std::uint32_t key) {
        if (!o.rows.empty() && std::find(o.rows.begin(), o.rows.end(), key) == o.rows.end()) return;
        const Timing t = Run(o, raster, method, key);
        std::printf("0x%-6x %-7s %10.1f %12.2f%s\n", key,
                    method == qn::kMethodDither ? "dither" : "diffuse",
                    t.inputPixels / 1e6 / t.seconds, t.seconds * 1e9 / t.outputPixels,
                    t.ink != 0 ? "" : " (no ink?)");
    };
    for (const qn::DitherModeRow& row : qn::kDitherModeTable) run(qn::kMethodDither, row.nKey);
    for (const qn::DiffusionModeRow& row : qn::kDiffusionModeTable)
        run(qn::kMethodDiffusion, row.nKey);
    return 0;
}
