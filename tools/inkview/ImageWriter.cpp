// Image output. Rows are produced one at a time, so a page of any size needs
// only one output row of memory beside the decoded planes.
#include "tools/inkview/ImageWriter.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qn::inkview {

namespace {

// Fills one output row (width x channels bytes) for picture row y.
using RowMaker = void (*)(const void* ctx, int y, std::uint8_t* row);

// Share of a pixel that a dot of each level covers, in 1/256.
constexpr int kCoverage1[2] = {0, 256};
constexpr int kCoverage2[4] = {0, 102, 179, 256};

int Coverage(const PageImage& img, int level) {
    return img.nBitsPerPixel == 2 ? kCoverage2[level] : kCoverage1[level];
}

struct Picture {
    const PageImage* pImage;
    int nInk;  // -1: the composite print
    ImageScale scale;

    int Width() const { return (pImage->Width() + scale.nShrink - 1) / scale.nShrink; }
    int Height() const {
        return (pImage->nLines * scale.nRepeat + scale.nShrink - 1) / scale.nShrink;
    }
};

// Paper colour of one dot position: grey for an ink, RGB for the print.
void DotColour(const Picture& pic, int line, int x, int out[3]) {
    const PageImage& img = *pic.pImage;
    if (pic.nInk >= 0) {
        out[0] = 255 - (255 * Coverage(img, img.Level(pic.nInk, line, x))) / 256;
        return;
    }
    int cover[kInks];
    for (int ink = 0; ink < kInks; ++ink) cover[ink] = Coverage(img, img.Level(ink, line, x));
    const int k = 256 - cover[3];
    // Cyan takes red, magenta green, yellow blue; black takes all three.
    for (int ch = 0; ch < 3; ++ch) out[ch] = (255 * (256 - cover[ch]) / 256) * k / 256;
}

void MakeRow(const void* ctx, int y, std::uint8_t* row) {
    const Picture& pic = *static_cast<const Picture*>(ctx);
    const PageImage& img = *pic.pImage;
    const int channels = pic.nInk >= 0 ? 1 : 3;
    const int n = pic.scale.nShrink;
    if (n == 1) {  // one dot per pixel: no averaging
        const int line = y / pic.scale.nRepeat;
        for (int x = 0; x < img.Width(); ++x) {
            int c[3];
            DotColour(pic, line, x, c);
            for (int ch = 0; ch < channels; ++ch)
                row[channels * x + ch] = static_cast<std::uint8_t>(c[ch]);
        }
        return;
    }
    const int virtualLines = img.nLines * pic.scale.nRepeat;
    for (int x = 0; x < pic.Width(); ++x) {
        int sum[3] = {0, 0, 0};
        int count = 0;
        for (int v = y * n; v < std::min((y + 1) * n, virtualLines); ++v)
            for (int u = x * n; u < std::min((x + 1) * n, img.Width()); ++u) {
                int c[3] = {0, 0, 0};
                DotColour(pic, v / pic.scale.nRepeat, u, c);
                for (int ch = 0; ch < channels; ++ch) sum[ch] += c[ch];
                ++count;
            }
        for (int ch = 0; ch < channels; ++ch)
            row[channels * x + ch] = static_cast<std::uint8_t>(sum[ch] / count);
    }
}

struct PngFailure {
    std::jmp_buf jump;
    char szMessage[256];
};

void PngError(png_structp png, png_const_charp msg) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->szMessage, sizeof failure->szMessage, "%s", msg);
    std::longjmp(failure->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Only trivially destructible objects live in this frame, so the jump back
// from libpng's error handler skips nothing that needs cleaning up.
bool WritePngRows(std::FILE* f, int width, int height, int channels, RowMaker make, const void* ctx,
                  std::uint8_t* row, PngFailure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, PngError, PngWarning);
    if (png == nullptr) {
        std::snprintf(failure->szMessage, sizeof failure->szMessage,
                      "cannot set up the PNG writer");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (setjmp(failure->jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (info == nullptr) png_error(png, "cannot set up the PNG header");
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Dot patterns compress poorly whatever the effort; the fastest level
    // keeps whole-page pictures quick.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        make(ctx, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string WriteImage(const std::string& path, int width, int height, int channels, RowMaker make,
                       const void* ctx, ImageFormat format) {
    if (width <= 0 || height <= 0) return "the page holds no lines to draw";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot create " + path + ": " + std::strerror(errno);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(channels));
    std::string error;
    if (format == ImageFormat::kPng) {
        PngFailure failure{};
        if (!WritePngRows(f, width, height, channels, make, ctx, row.data(), &failure))
            error = "cannot write " + path + ": " + failure.szMessage;
    } else {
        std::fprintf(f, "P%c\n%d %d\n255\n", channels == 1 ? '5' : '6', width, height);
        for (int y = 0; y < height && error.empty(); ++y) {
            make(ctx, y, row.data());
            if (std::fwrite(row.data(), row.size(), 1, f) != 1)
                error = "cannot write " + path + ": " + std::strerror(errno);
        }
    }
    if (std::fclose(f) != 0 && error.empty())
        error = "cannot write " + path + ": " + std::strerror(errno);
    if (!error.empty()) std::remove(path.c_str());
    return error;
}

}  // namespace

int SquareRepeat(std::uint16_t wPrintMode) {
    switch (wPrintMode & 0xFFF) {
        case 0x107:
            return 4;
        case 0x106:
            return 3;
        case 0x105:
        case 0x205:
        case 0x215:
        case 0x505:
        case 0x515:
        case 0x525:
            return 2;
        default:
            return 1;
    }
}

std::string WriteInkImage(const std::string& path, const PageImage& image, int ink,
                          ImageFormat format, ImageScale scale) {
    const Picture pic{&image, ink, scale};
    return WriteImage(path, pic.Width(), pic.Height(), 1, MakeRow, &pic, format);
}

std::string WriteCompositeImage(const std::string& path, const PageImage& image, ImageFormat format,
                                ImageScale scale) {
    const Picture pic{&image, -1, scale};
    return WriteImage(path, pic.Width(), pic.Height(), 3, MakeRow, &pic, format);
}

}  // namespace qn::inkview
