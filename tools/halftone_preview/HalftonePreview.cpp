// Renders grey patches and ramps through the halftone kernels of the filter
// and writes them as PNG files, one printer pixel per image pixel (dot level
// 0 white, 3 black), so that texture, clumps and worms can be judged by eye.
// Also prints the value counts of the threshold matrix and a measure of its
// low-frequency energy.
//
//   halftone_preview OUTDIR
//
// The pictures are black-only mono: the gray curve maps the input gray to the
// ink amount, so no colour table is involved.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/DitherMatrix.h"
#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/OrderedDither.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace {

using qn::BandInfo;
using qn::EngineContext;

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& gray) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      gray.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A job in black-only mono with the memory the kernels use.
class PreviewJob {
  public:
    explicit PreviewJob(int width) : width_(width) {
        ctx_ = EngineContext{};
        state_ = qn::HalftoneState{};
        ctx_.pHalftoneState = &state_;
        ctx_.nColorMode = qn::kColorModeMono;
        adjust_.resize(qn::kAdjustTablesSize);
        for (int t = 0; t < 6; ++t)
            for (int i = 0; i < 256; ++i)
                adjust_[static_cast<std::size_t>(t * 256 + i)] = static_cast<std::uint8_t>(i);
        ctx_.pAdjustTables = adjust_.data();
        grayCurve_.fill(0);
        ctx_.pGrayCurve = grayCurve_.data();
        for (auto& line : errorLines_) line.assign(static_cast<std::size_t>(2 * 4 * width + 64), 0);
        ctx_.pErrorLineK = errorLines_[0].data();
        ctx_.pErrorLineC = errorLines_[1].data();
        ctx_.pErrorLineM = errorLines_[2].data();
        ctx_.pErrorLineY = errorLines_[3].data();
        bandLine_.assign(qn::kBandLineSize, 0);
        ctx_.pBandLine = bandLine_.data();
        ctx_.wBandHeight = 512;
    }

    // Gray curve: the input ink byte a (255 - gray) becomes the amount a * 1023 / 255.
    void LinearCurve() {
        for (int a = 0; a < 256; ++a)
            grayCurve_[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(a * 1023 / 255);
    }
    // Every non-white pixel gets the same amount.
    void FlatCurve(int amount) {
        for (int a = 1; a < 256; ++a)
            grayCurve_[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(amount);
    }

    // Halftones rows of gray values (width_ pixels each) with the mode row of
    // the given method and print mode; returns one byte per printer pixel.
    std::vector<std::uint8_t> Render(std::uint8_t method, std::uint16_t printMode,
                                     const std::vector<std::uint8_t>& grays, int rows,
                                     int* outWidth, int* outRows) {
        ctx_.nHalftoneMethod = method;
        ctx_.wPrintMode = printMode;
        qn::LoadModeRow(&ctx_);
        state_.nInkMode = qn::kInkModeBlackOnly;
        const int repeat = static_cast<int>(ctx_.nHorizontalRepeat);
        const bool doubled = ctx_.nPlaneStride == qn::kWidePlaneBytes;
        qn::SeedErrorLines(&ctx_, width_ * repeat);
        const int chunk = doubled ? qn::kDoubledChunkLines : qn::kChunkLines;
        const int outW = width_ * repeat;
        const int perLine = doubled ? 2 : 1;
        std::vector<std::uint8_t> image(
            static_cast<std::size_t>(outW) * static_cast<std::size_t>(rows * perLine), 255);
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(width_) * 3 *
                                         static_cast<std::size_t>(chunk));
        BandInfo band{};
        band.nWidth = width_;
        band.nLineBytes = width_ * 3;
        band.pData = band.pDataCur = raster.data();
        const int bpp = static_cast<int>(ctx_.nBitsPerPixel);
        const int ppb = static_cast<int>(ctx_.nPixelsPerByte);
        const std::size_t stride = ctx_.nPlaneStride;
        for (int first = 0; first < rows; first += chunk) {
            const int n = std::min(chunk, rows - first);
            for (int i = 0; i < n; ++i)
                for (int x = 0; x < width_; ++x)
                    for (int c = 0; c < 3; ++c)
                        raster[static_cast<std::size_t>((i * width_ + x) * 3 + c)] =
                            grays[static_cast<std::size_t>((first + i) * width_ + x)];
            // The raster holds only this chunk, so its first line is line 0
            // of the band; bands of one line at index `first` keep the dither
            // rows following the page.
            ctx_.wBandIndex = static_cast<std::uint16_t>(first);
            ctx_.wBandHeight = 1;
            std::fill(bandLine_.begin(), bandLine_.end(), 0);
            scratch_.ForgetColours();
            qn::KernelContext kc{bandLine_.data(), &scratch_};
            ctx_.pfnLineKernel(&ctx_, 0, &band, n, 0, width_, &kc);
            for (int o = 0; o < n * perLine; ++o) {
                const std::uint8_t* k =
                    bandLine_.data() + static_cast<std::size_t>(o) * 4 * stride + 3 * stride;
                for (int x = 0; x < outW; ++x) {
                    const int shift = 8 - bpp * (x % ppb + 1);
                    const int level = (k[x / ppb] >> shift) & ((1 << bpp) - 1);
                    const int shade = bpp == 1 ? (level ? 0 : 255) : 255 - level * 85;
                    image[static_cast<std::size_t>((first * perLine + o) * outW + x)] =
                        static_cast<std::uint8_t>(shade);
                }
            }
        }
        *outWidth = outW;
        *outRows = rows * perLine;
        return image;
    }

  private:
    int width_;
    EngineContext ctx_{};
    qn::HalftoneState state_{};
    std::vector<std::uint8_t> adjust_;
    std::array<std::uint16_t, 256> grayCurve_{};
    std::array<std::vector<std::int16_t>, 4> errorLines_;
    std::vector<std::uint8_t> bandLine_;
    qn::KernelScratch scratch_;
};

// A ramp from white at the left to full ink at the right.
std::vector<std::uint8_t> Ramp(int width, int rows) {
    std::vector<std::uint8_t> g(static_cast<std::size_t>(width * rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            g[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(255 - x * 255 / (width - 1));
    return g;
}

// Three flat patches side by side, each `size` wide, gray 0 (ink by the curve).
std::vector<std::uint8_t> Flat(int width, int rows) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width * rows), 0);
}

void PrintMatrixStatistics() {
    std::array<int, 256> count{};
    for (auto v : qn::kDitherMatrix) ++count[v];
    int lowest = 1 << 30, highest = 0;
    for (int v = 1; v <= 252; ++v) {
        lowest = std::min(lowest, count[static_cast<std::size_t>(v)]);
        highest = std::max(highest, count[static_cast<std::size_t>(v)]);
    }
    std::printf(
        "threshold counts: values 1..252 occur %d..%d times, 253 %d times, 0 and 254.. %d times\n",
        lowest, highest, count[253], count[0] + count[254] + count[255]);

    // Low-frequency energy of the dot patterns of the 64 x 32 tile: the mean
    // squared deviation of 8 x 8 box averages from the target coverage, for
    // several levels. Blue noise keeps it far below white noise.
    for (int level : {16, 64, 128, 192, 240}) {
        double sum = 0;
        int boxes = 0;
        for (int by = 0; by < 64; ++by)
            for (int bx = 0; bx < 32; ++bx) {
                int on = 0;
                for (int dy = 0; dy < 8; ++dy)
                    for (int dx = 0; dx < 8; ++dx)
                        on += qn::kDitherMatrix[static_cast<std::size_t>(((by + dy) % 64) * 128 +
                                                                         (bx + dx) % 32)] < level;
                const double target = (level - 1) / 256.0 * 64;
                sum += (on - target) * (on - target);
                ++boxes;
            }
        const double p = (level - 1) / 256.0;
        std::printf("level %3d: box variance %.2f (white noise %.2f)\n", level, sum / boxes,
                    64 * p * (1 - p));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: halftone_preview OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    PrintMatrixStatistics();

    struct Mode {
        const char* name;
        std::uint8_t method;
        std::uint16_t printMode;
    };
    const std::array<Mode, 4> modes = {{{"dither_300", qn::kMethodDither, 0x300},
                                        {"diffusion_binary_300", qn::kMethodDiffusion, 0x300},
                                        {"diffusion_m1_2300", qn::kMethodDiffusion, 0x2300},
                                        {"diffusion_w1_2500", qn::kMethodDiffusion, 0x2500}}};
    bool ok = true;
    for (const Mode& m : modes) {
        const int width = m.printMode == 0x2500 ? 512 : 1024;
        PreviewJob job(width);
        job.LinearCurve();
        int w = 0, h = 0;
        auto image = job.Render(m.method, m.printMode, Ramp(width, 192), 192, &w, &h);
        ok &= WritePng(dir + "/" + m.name + "_ramp.png", w, h, image);
        for (int percent : {10, 50, 90}) {
            PreviewJob patch(256);
            patch.FlatCurve(percent * 1023 / 100);
            image = patch.Render(m.method, m.printMode, Flat(256, 256), 256, &w, &h);
            ok &= WritePng(dir + "/" + m.name + "_flat" + std::to_string(percent) + ".png", w, h,
                           image);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "halftone_preview: cannot write the pictures into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
