// colorchart: draws each built-in colour table as a simulated print.
//
//   colorchart <directory> [table ...]
//
// writes <directory>/<table>.png for the named tables (all ten by default).
// Top row: the six faces of the RGB cube as sent; middle row: the same faces
// converted by the engine (interpolation included) and printed on the paper
// model of PrintSimulation; bottom: a grey ramp as sent and as printed.
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/color/BuiltinTables.h"
#include "engine/color/ColorConvert.h"
#include "engine/color/ColorLayout.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/setup/EngineContext.h"
#include "tools/colorchart/PrintSimulation.h"

namespace {

// Indexed by table number: Chart uses the same index for qn::kBuiltinColorTables, so the order
// here must follow that array. A name serves as the command-line argument and as the file name,
// and one containing "dither" also switches Chart to the dither method, so a rename can change the
// drawing.
constexpr std::array<const char*, qn::kBuiltinLutCount> kTableNames = {
    "plain",
    "plain-dither",
    "natural",
    "vivid",
    "natural-dither",
    "vivid-dither",
    "natural-quick",
    "vivid-quick",
    "natural-quick-dither",
    "vivid-quick-dither",
};

constexpr int kFace = 136;
constexpr int kGap = 8;
constexpr int kRamp = 24;
// Six faces and a gap on both sides of each: 6 * 136 + 7 * 8 = 872 pixels. The height is 2 * 136 +
// 2 * 24 + 5 * 8 = 360.
constexpr int kWidth = 6 * kFace + 7 * kGap;
constexpr int kHeight = 2 * kFace + 2 * kRamp + 5 * kGap;

// Starts out white, so the gaps need no drawing. Set does not check its coordinates; the caller
// must keep x below kWidth and y below kHeight.
struct Image {
    std::vector<std::uint8_t> rgb =
        std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3, 255);
    void Set(int x, int y, const std::array<std::uint8_t, 3>& c) {
        std::memcpy(&rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3],
                    c.data(), 3);
    }
};

// Colour of face f (0..5) at (u, v), each 0..255: faces 0..2 hold R, G or B
// at 255 (through white), faces 3..5 at 0 (through black).
std::array<std::uint8_t, 3> FaceColor(int face, int u, int v) {
    // The channels u and v follow the fixed one cyclically: face 1 holds G at 255 and puts u in B
    // and v in R; face 4 does the same with G at 0.
    const int fixed = face % 3;
    std::array<std::uint8_t, 3> c{};
    c[static_cast<std::size_t>(fixed)] = face < 3 ? 255 : 0;
    c[static_cast<std::size_t>((fixed + 1) % 3)] = static_cast<std::uint8_t>(u);
    c[static_cast<std::size_t>((fixed + 2) % 3)] = static_cast<std::uint8_t>(v);
    return c;
}

bool WritePng(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png != nullptr && info != nullptr;
    // No error handler is installed, so a libpng failure in the block jumps back here with a
    // nonzero value and lands in the else branch, which leads to the same cleanup as success.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kHeight; ++y) {
            png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * kWidth * 3);
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first so that the file is closed after a failure too; its result counts because
    // buffered bytes may reach the disk only now.
    return std::fclose(file) == 0 && ok;
}

Image Chart(int table) {
    std::array<std::uint8_t, qn::kAdjustSize * 7> adjust{};
    qn::HalftoneState state{};
    qn::EngineContext ctx{};
    ctx.pAdjustTables = adjust.data();
    ctx.pHalftoneState = &state;
    qn::BuildAdjustTables(&ctx);
    ctx.nColorMode = qn::kColorModeColor;
    const bool stacked =
        std::strstr(kTableNames[static_cast<std::size_t>(table)], "dither") != nullptr;
    qn::UseHalftoneMethod(&ctx, stacked ? qn::kMethodDither : qn::kMethodDiffusion);
    ctx.pColorLut = qn::kBuiltinColorTables[table];

    auto print = [&](const std::array<std::uint8_t, 3>& rgb) {
        std::uint16_t ink[4];
        qn::ConvertPixel(rgb.data(), ink, &ctx);
        return qn::chart::SimulatePrint(ink, stacked);
    };

    Image image;
    for (int face = 0; face < 6; ++face) {
        const int left = kGap + face * (kFace + kGap);
        for (int y = 0; y < kFace; ++y) {
            for (int x = 0; x < kFace; ++x) {
                const std::array<std::uint8_t, 3> rgb =
                    FaceColor(face, x * 255 / (kFace - 1), y * 255 / (kFace - 1));
                image.Set(left + x, kGap + y, rgb);
                image.Set(left + x, 2 * kGap + kFace + y, print(rgb));
            }
        }
    }
    const int rampTop = 3 * kGap + 2 * kFace;
    for (int x = kGap; x < kWidth - kGap; ++x) {
        const auto g = static_cast<std::uint8_t>((x - kGap) * 255 / (kWidth - 2 * kGap - 1));
        const std::array<std::uint8_t, 3> rgb = {g, g, g};
        const std::array<std::uint8_t, 3> printed = print(rgb);
        for (int y = 0; y < kRamp; ++y) {
            image.Set(x, rampTop + y, rgb);
            image.Set(x, rampTop + kRamp + kGap + y, printed);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: colorchart <directory> [table ...]\n");
        return 2;
    }
    // Names are resolved before anything is drawn, so one unknown name ends the run with status 2
    // and no file written. A name given twice is drawn twice to the same path.
    std::vector<int> tables;
    for (int n = 2; n < argc; ++n) {
        int found = -1;
        for (std::size_t t = 0; t < kTableNames.size(); ++t) {
            if (std::strcmp(argv[n], kTableNames[t]) == 0) found = static_cast<int>(t);
        }
        if (found < 0) {
            std::fprintf(stderr, "colorchart: unknown table %s\n", argv[n]);
            return 2;
        }
        tables.push_back(found);
    }
    if (tables.empty()) {
        for (int t = 0; t < qn::kBuiltinLutCount; ++t) tables.push_back(t);
    }
    for (int t : tables) {
        const std::string path =
            std::string(argv[1]) + "/" + kTableNames[static_cast<std::size_t>(t)] + ".png";
        // The first failure ends the run with status 1; charts written before it stay.
        if (!WritePng(path, Chart(t))) {
            std::fprintf(stderr, "colorchart: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
