// The CUPS raster stream as the filter reads it, without I/O: the
// synchronisation word that names the version and byte order, the page
// header as the stream stores it, the checks that make a header one whose
// lines can be read (naming the field that is wrong), and the run-length
// coding of the lines of version 2 streams.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qn::rastertoqx {

struct RasterFormat {
    bool bCompressed = false;  // version 2: lines in the run-length coding
    bool bSwapped = false;     // the stream's byte order is not this machine's
    std::size_t nHeaderSize = sizeof(cups_page_header2_t);  // 420 in version 1
};

enum class SyncWord { kRaster, kAppleRaster, kUnknown };

// The four bytes at the start of a stream.
SyncWord ParseSyncWord(const std::uint8_t (&aBytes)[4], RasterFormat* format);

// A page header of format.nHeaderSize bytes as the stream holds it, in this
// machine's byte order; the fields a version-1 header lacks are zero.
void DecodeHeader(const std::uint8_t* pBytes, const RasterFormat& format,
                  cups_page_header2_t* header);

// Why the lines of a page with this header cannot be read, naming the field
// ("cupsWidth is 0."), or "" when they can. A header without a fault holds
// a colour order and a colour space that its enumerations can hold; until
// then those fields are read only as the stream's words.
std::string HeaderFault(const cups_page_header2_t& header);

// Bytes per pixel in the line coding.
unsigned PixelBytes(const cups_page_header2_t& header);

// The byte a cleared line end holds: white in the header's colour space.
std::uint8_t ClearedByte(const cups_page_header2_t& header);

// One line in the run-length coding, after its repeat count: runs until the
// line is full. Code 128 clears the rest of the line to white, 129..255 are
// 257 - code literal pixels, 0..127 repeat the next pixel code + 1 times; a
// run past the line's end is cut there. `read(p, n)` reads exactly n bytes
// of the stream or returns false, which ends the line unfinished.
template <typename ReadBytes>
bool DecodeRunLengthLine(ReadBytes&& read, const cups_page_header2_t& header, std::uint8_t* pLine) {
    const std::size_t pixel = PixelBytes(header);
    const std::size_t length = header.cupsBytesPerLine;
    std::size_t filled = 0;
    while (filled < length) {
        std::uint8_t code = 0;
        if (!read(&code, 1)) return false;
        const std::size_t left = length - filled;
        if (code == 128) {
            std::memset(pLine + filled, ClearedByte(header), left);
            return true;
        }
        if (code > 128) {
            std::size_t count = (257u - code) * pixel;
            if (count > left) count = left;
            if (!read(pLine + filled, count)) return false;
            filled += count;
            continue;
        }
        std::size_t count = (code + 1u) * pixel;
        if (count > left) count = left;
        if (left < pixel || !read(pLine + filled, pixel)) return false;
        for (std::size_t i = pixel; i < count; ++i) pLine[filled + i] = pLine[filled + i - pixel];
        filled += count;
    }
    return true;
}

}  // namespace qn::rastertoqx
