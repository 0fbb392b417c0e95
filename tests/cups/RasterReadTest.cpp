// The filter's own reader of CUPS raster against the CUPS raster library's
// writer: every stream version and byte order it writes reads back to the
// same headers and lines, and the codes the library never writes (a cleared
// line end, a version 1 header) read as the format defines them.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cups/RasterInput.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::rastertoqx {
namespace {

using cupstest::TempDir;

using Page = cupstest::RawPage;

// A page with runs (repeated pixels, repeated lines) and stretches of
// changing pixels, so that every kind of run appears.
Page PatternPage(unsigned width, unsigned height, bool gray, unsigned seed) {
    Page page;
    cups_page_header2_t& h = page.header;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = 150;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = gray ? 8 : 24;
    h.cupsBytesPerLine = width * (gray ? 1 : 3);
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = gray ? CUPS_CSPACE_SW : CUPS_CSPACE_RGB;
    h.NumCopies = seed;
    page.aPixels.resize(static_cast<std::size_t>(h.cupsBytesPerLine) * height);
    std::uint32_t x = seed;
    for (unsigned y = 0; y < height; ++y) {
        std::uint8_t* line = page.aPixels.data() + static_cast<std::size_t>(y) * h.cupsBytesPerLine;
        if (y % 7 == 3 && y > 0) {  // a line like the one before it
            std::memcpy(line, line - h.cupsBytesPerLine, h.cupsBytesPerLine);
            continue;
        }
        for (unsigned i = 0; i < h.cupsBytesPerLine; ++i) {
            x = x * 1103515245u + 12345u;
            const bool run = (i / 40 + y) % 3 == 0;
            line[i] = run ? static_cast<std::uint8_t>(y * 9) : static_cast<std::uint8_t>(x >> 24);
        }
    }
    return page;
}

std::string Write(const std::vector<Page>& pages, cups_mode_t mode) {
    return cupstest::WriteRawRaster(pages, mode);
}

// Reads a whole stream; the pages as read, and how the stream ended.
struct Read {
    RasterInput::Start eStart = RasterInput::Start::kStopped;
    std::vector<Page> aPages;
    RasterInput::Header eEnd = RasterInput::Header::kStopped;
    std::string sFault;
};

Read ReadStream(const std::string& bytes) {
    TempDir dir;
    const std::string path = (dir / "stream.ras").string();
    cupstest::WriteFile(path, bytes);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Read read;
    {
        RasterInput input(fd, -1);
        read.eStart = input.Open();
        while (read.eStart == RasterInput::Start::kRaster) {
            Page page;
            read.eEnd = input.ReadHeader(&page.header, &read.sFault);
            if (read.eEnd != RasterInput::Header::kPage) break;
            std::vector<std::uint8_t> line(page.header.cupsBytesPerLine);
            while (input.ReadLine(line.data())) {
                page.aPixels.insert(page.aPixels.end(), line.begin(), line.end());
            }
            read.aPages.push_back(page);
        }
    }
    close(fd);
    return read;
}

TEST(RasterRead, EveryVersionTheLibraryWritesReadsBack) {
    const std::vector<Page> pages = {PatternPage(333, 41, false, 2), PatternPage(200, 30, true, 5),
                                     PatternPage(1, 3, false, 9)};
    for (const auto& [mode, name] : {std::pair{CUPS_RASTER_WRITE, "version 3"},
                                     {CUPS_RASTER_WRITE_COMPRESSED, "version 2"},
                                     {CUPS_RASTER_WRITE_PWG, "PWG raster, big-endian"}}) {
        SCOPED_TRACE(name);
        const Read read = ReadStream(Write(pages, mode));
        ASSERT_EQ(read.eStart, RasterInput::Start::kRaster);
        EXPECT_EQ(read.eEnd, RasterInput::Header::kEnd) << read.sFault;
        ASSERT_EQ(read.aPages.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const cups_page_header2_t& want = pages[i].header;
            const cups_page_header2_t& got = read.aPages[i].header;
            EXPECT_EQ(got.cupsWidth, want.cupsWidth);
            EXPECT_EQ(got.cupsHeight, want.cupsHeight);
            EXPECT_EQ(got.cupsBytesPerLine, want.cupsBytesPerLine);
            EXPECT_EQ(got.cupsColorSpace, want.cupsColorSpace);
            EXPECT_EQ(got.HWResolution[0], want.HWResolution[0]);
            EXPECT_EQ(got.NumCopies, want.NumCopies);
            EXPECT_TRUE(read.aPages[i].aPixels == pages[i].aPixels) << "page " << i + 1;
        }
    }
}

// Bytes of a 32-bit word in this machine's order.
std::string Word(std::uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string HeaderBytes(const cups_page_header2_t& h, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(&h), size);
}

TEST(RasterRead, ClearedLineEndsAndVersionOneHeaders) {
    Page page = PatternPage(4, 3, false, 1);
    // Version 2: line 1 is used twice (count 1): a red pixel repeated twice,
    // then the rest cleared; line 3: four literal pixels.
    const std::string version2 =
        Word(CUPS_RASTER_SYNCv2) + HeaderBytes(page.header, sizeof page.header) +
        std::string("\x01\x01\xFF\x00\x00\x80", 6) + std::string("\x00\xFD", 2) +
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
    const Read cleared = ReadStream(version2);
    ASSERT_EQ(cleared.aPages.size(), 1u);
    const std::vector<std::uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<std::uint8_t> want = red;
    want.insert(want.end(), red.begin(), red.end());
    for (std::uint8_t b = 1; b <= 12; ++b) want.push_back(b);
    EXPECT_TRUE(cleared.aPages[0].aPixels == want);

    // Version 1: a 420-byte header, lines as they are.
    page.header.cupsNumColors = 0;
    const std::string pixels(page.aPixels.begin(), page.aPixels.end());
    const Read v1 = ReadStream(Word(CUPS_RASTER_SYNCv1) +
                               HeaderBytes(page.header, sizeof(cups_page_header_t)) + pixels);
    ASSERT_EQ(v1.aPages.size(), 1u) << v1.sFault;
    EXPECT_TRUE(v1.aPages[0].aPixels == page.aPixels);
    EXPECT_EQ(v1.eEnd, RasterInput::Header::kEnd);
}

TEST(RasterRead, StreamsThatAreNoRasterOrEndEarly) {
    const std::string whole = Write({PatternPage(10, 4, true, 3)}, CUPS_RASTER_WRITE_COMPRESSED);
    EXPECT_EQ(ReadStream("").eStart, RasterInput::Start::kEmpty);
    EXPECT_EQ(ReadStream("Ra").eStart, RasterInput::Start::kNotRaster);
    EXPECT_EQ(ReadStream("%PDF-1.7\n").eStart, RasterInput::Start::kNotRaster);
    EXPECT_EQ(ReadStream(Word(CUPS_RASTER_SYNCapple) + "ST").eStart,
              RasterInput::Start::kAppleRaster);
    EXPECT_EQ(ReadStream(whole.substr(0, 4)).eEnd, RasterInput::Header::kEnd);
    EXPECT_EQ(ReadStream(whole.substr(0, 900)).eEnd, RasterInput::Header::kCut);
    const Read cut = ReadStream(whole.substr(0, whole.size() - 3));
    ASSERT_EQ(cut.aPages.size(), 1u);
    EXPECT_LT(cut.aPages[0].aPixels.size(), 40u) << "the last line is lost, none is invented";
}

}  // namespace
}  // namespace qn::rastertoqx
