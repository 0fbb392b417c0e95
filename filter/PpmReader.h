// The header of the next binary PPM (P6) page of the page stream.
#pragma once

#include <cstdint>

namespace qn {

struct InputStream;

// The numbers of a page header as written (converted like strtoll: leading
// digits, a sign allowed, saturating).
struct PpmHeader {
    std::int64_t nWidth = 0;
    std::int64_t nHeight = 0;
    std::int64_t nMaxVal = 0;
};

// Reads the header of the next page: 0 when a page follows (the stream is
// left at its first raster byte), 1 when the stream ended before a new
// header, -1 when the header is malformed or cut short. With pHeader the
// numbers of a header read are stored there.
int ReadPpmHeader(InputStream* stream, PpmHeader* pHeader = nullptr);

// Why a well-formed header still describes no page this filter can read
// (a maxval other than 255, no pixel or no line, a raster too large to
// count in bytes), as the text of an "ERROR: " line; null when it can.
const char* PpmHeaderFault(const PpmHeader& header);

}  // namespace qn
