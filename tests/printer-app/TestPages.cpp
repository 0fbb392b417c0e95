// The pages and documents of the output tests.
#include "tests/printer-app/TestPages.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/RunProgram.h"

namespace qn::apptest {

std::string Page::Ppm() const {
    std::string ppm = "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n";
    if (nChannels == 3) {
        ppm.append(aPixels.begin(), aPixels.end());
        return ppm;
    }
    for (const std::uint8_t v : aPixels) ppm.append(3, static_cast<char>(v));
    return ppm;
}

Page ChartPage(const std::string& paper, const std::string& quality, const std::string& dir) {
    const std::string out = dir + "/chart-" + paper + "-" + quality + ".ppm";
    const test::RunResult run =
        test::RunProgram({QN_TESTPAGE, "--paperinf",
                          std::string(QN_BINARY_DIR) + "/data/models/qx121/inf/qnqx121paperinf",
                          "--paper", paper, "--resolution", quality, "-o", out});
    e2e::Picture picture;
    if (run.nExitStatus != 0 || !e2e::ReadPicture(out, &picture)) {
        throw std::runtime_error("testpage failed: " + run.sErr);
    }
    std::remove(out.c_str());
    return {picture.nWidth, picture.nHeight, picture.nChannels, picture.aPixels};
}

Page Grey(const Page& page) {
    Page grey{page.nWidth, page.nHeight, 1, {}};
    grey.aPixels.reserve(page.aPixels.size() / 3);
    for (std::size_t i = 0; i + 2 < page.aPixels.size(); i += 3) {
        grey.aPixels.push_back(static_cast<std::uint8_t>(
            (page.aPixels[i] * 30 + page.aPixels[i + 1] * 59 + page.aPixels[i + 2] * 11) / 100));
    }
    return grey;
}

namespace {

// Copies the part of `from` that falls on `to`, `from`'s corner at (dx, dy) of `to`.
void Place(const Page& from, Page* to, int dx, int dy) {
    const auto c = static_cast<std::size_t>(from.nChannels);
    for (int y = std::max(0, dy); y < std::min(to->nHeight, dy + from.nHeight); ++y) {
        const int x0 = std::max(0, dx);
        const int x1 = std::min(to->nWidth, dx + from.nWidth);
        if (x1 <= x0) continue;
        std::copy_n(from.aPixels.begin() +
                        static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y - dy) *
                                                         static_cast<std::size_t>(from.nWidth) +
                                                     static_cast<std::size_t>(x0 - dx)) *
                                                    c),
                    static_cast<std::size_t>(x1 - x0) * c,
                    to->aPixels.begin() +
                        static_cast<std::ptrdiff_t>(
                            (static_cast<std::size_t>(y) * static_cast<std::size_t>(to->nWidth) +
                             static_cast<std::size_t>(x0)) *
                            c));
    }
}

Page White(int w, int h, int channels) {
    return {w, h, channels,
            std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                          static_cast<std::size_t>(channels),
                                      255)};
}

}  // namespace

Page OnSheet(const Page& page, int nSheetWidth, int nSheetHeight, int nShiftX, int nShiftY) {
    Page sheet = White(nSheetWidth, nSheetHeight, page.nChannels);
    Place(page, &sheet, nShiftX, nShiftY);
    return sheet;
}

Page FromSheet(const Page& sheet, int nWidth, int nHeight, int nShiftX, int nShiftY) {
    Page page = White(nWidth, nHeight, sheet.nChannels);
    Place(sheet, &page, -nShiftX, -nShiftY);
    return page;
}

void SheetSize(const std::string& pwgName, int nDpi, int* pnWidth, int* pnHeight) {
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pwgName.c_str()), "srgb_8", nDpi, nDpi,
                                 "one-sided", nullptr)) {
        throw std::runtime_error("no PWG header for " + pwgName);
    }
    *pnWidth = static_cast<int>(header.cupsWidth);
    *pnHeight = static_cast<int>(header.cupsHeight);
}

bool WritePwgRaster(const std::string& path, const std::string& pwgName, int nDpi,
                    const Page& sheet, int nPages, bool bApple) {
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, pwgMediaForPWG(pwgName.c_str()),
                                 sheet.nChannels == 1 ? "sgray_8" : "srgb_8", nDpi, nDpi,
                                 "one-sided", nullptr)) {
        return false;
    }
    header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(nPages);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    cups_raster_t* raster =
        cupsRasterOpen(fd, bApple ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG);
    bool ok = raster != nullptr;
    for (int page = 0; ok && page < nPages; ++page) {
        ok = cupsRasterWriteHeader2(raster, &header) != 0;
        const std::size_t line = header.cupsBytesPerLine;
        for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
            ok = cupsRasterWritePixels(raster,
                                       const_cast<unsigned char*>(sheet.aPixels.data()) + y * line,
                                       header.cupsBytesPerLine) == header.cupsBytesPerLine;
        }
    }
    if (raster != nullptr) cupsRasterClose(raster);
    return close(fd) == 0 && ok;
}

bool WritePng(const std::string& path, const Page& sheet) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(sheet.nWidth);
    image.height = static_cast<png_uint_32>(sheet.nHeight);
    image.format = sheet.nChannels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, sheet.aPixels.data(), 0, nullptr) != 0;
}

bool WriteJpeg(const std::string& path, const Page& sheet) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(sheet.nWidth);
    info.image_height = static_cast<JDIMENSION>(sheet.nHeight);
    info.input_components = sheet.nChannels;
    info.in_color_space = sheet.nChannels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(sheet.aPixels.data()) +
                       static_cast<std::size_t>(info.next_scanline) *
                           static_cast<std::size_t>(sheet.nWidth * sheet.nChannels);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

Page ReadJpeg(const std::string& path, bool bGrey) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = bGrey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    Page page{static_cast<int>(info.output_width),
              static_cast<int>(info.output_height),
              info.output_components,
              {}};
    page.aPixels.resize(static_cast<std::size_t>(page.nWidth) *
                        static_cast<std::size_t>(page.nHeight) *
                        static_cast<std::size_t>(page.nChannels));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            page.aPixels.data() + static_cast<std::size_t>(info.output_scanline) *
                                      static_cast<std::size_t>(page.nWidth * page.nChannels);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return page;
}

Page ReadPwgRaster(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    if (raster == nullptr || !cupsRasterReadHeader2(raster, &header)) {
        if (raster != nullptr) cupsRasterClose(raster);
        close(fd);
        throw std::runtime_error("no PWG raster page in " + path);
    }
    Page page{static_cast<int>(header.cupsWidth),
              static_cast<int>(header.cupsHeight),
              static_cast<int>(header.cupsBitsPerPixel / 8),
              {}};
    page.aPixels.resize(static_cast<std::size_t>(header.cupsBytesPerLine) * header.cupsHeight);
    cupsRasterReadPixels(raster, page.aPixels.data(), static_cast<unsigned>(page.aPixels.size()));
    cupsRasterClose(raster);
    close(fd);
    return page;
}

}  // namespace qn::apptest
