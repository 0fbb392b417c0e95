// Image output. Rows are produced one at a time, so a page of any size needs
// only one output row of memory beside the decoded planes.
#include "tools/inkview/ImageWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qn::inkview {

namespace {

// Fills one output row (width x channels bytes) for line y.
using RowMaker = void (*)(const void* ctx, int y, std::uint8_t* row);

struct InkRowContext {
    const PageImage* pImage;
    int nInk;
};

// Share of a pixel that a dot of each level covers, in 1/256.
constexpr int kCoverage1[2] = {0, 256};
constexpr int kCoverage2[4] = {0, 102, 179, 256};

int Coverage(const PageImage& img, int level) { return img.nBitsPerPixel == 2 ? kCoverage2[level] : kCoverage1[level]; }

void MakeInkRow(const void* ctx, int y, std::uint8_t* row) {
    const auto* c = static_cast<const InkRowContext*>(ctx);
    const PageImage& img = *c->pImage;
    for (int x = 0; x < img.Width(); ++x)
        row[x] = static_cast<std::uint8_t>(255 - (255 * Coverage(img, img.Level(c->nInk, y, x))) / 256);
}

void MakeCompositeRow(const void* ctx, int y, std::uint8_t* row) {
    const PageImage& img = *static_cast<const PageImage*>(ctx);
    for (int x = 0; x < img.Width(); ++x) {
        int cover[kInks];
        for (int ink = 0; ink < kInks; ++ink) cover[ink] = Coverage(img, img.Level(ink, y, x));
        const int k = 256 - cover[3];
        // Cyan takes red, magenta green, yellow blue; black takes all three.
        for (int ch = 0; ch < 3; ++ch)
            row[3 * x + ch] = static_cast<std::uint8_t>((255 * (256 - cover[ch]) / 256) * k / 256);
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
        std::snprintf(failure->szMessage, sizeof failure->szMessage, "cannot set up the PNG writer");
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
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        make(ctx, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string WriteImage(const std::string& path, int width, int height, int channels, RowMaker make, const void* ctx,
                       ImageFormat format) {
    if (width <= 0 || height <= 0) return "the page holds no lines to draw";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot create " + path + ": " + std::strerror(errno);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    std::string error;
    if (format == ImageFormat::kPng) {
        PngFailure failure{};
        if (!WritePngRows(f, width, height, channels, make, ctx, row.data(), &failure))
            error = "cannot write " + path + ": " + failure.szMessage;
    } else {
        std::fprintf(f, "P%c\n%d %d\n255\n", channels == 1 ? '5' : '6', width, height);
        for (int y = 0; y < height && error.empty(); ++y) {
            make(ctx, y, row.data());
            if (std::fwrite(row.data(), row.size(), 1, f) != 1) error = "cannot write " + path + ": " + std::strerror(errno);
        }
    }
    if (std::fclose(f) != 0 && error.empty()) error = "cannot write " + path + ": " + std::strerror(errno);
    if (!error.empty()) std::remove(path.c_str());
    return error;
}

}  // namespace

std::string WriteInkImage(const std::string& path, const PageImage& image, int ink, ImageFormat format) {
    const InkRowContext ctx{&image, ink};
    return WriteImage(path, image.Width(), image.nLines, 1, MakeInkRow, &ctx, format);
}

std::string WriteCompositeImage(const std::string& path, const PageImage& image, ImageFormat format) {
    return WriteImage(path, image.Width(), image.nLines, 3, MakeCompositeRow, &image, format);
}

}  // namespace qn::inkview
