// The header of the next binary PPM (P6) page of the page stream.
#pragma once

namespace qn {

struct InputStream;

// Reads the header of the next page: 0 when a page follows (the stream is
// left at its first raster byte), 1 when the stream ended before a new
// header, -1 when the header is malformed or cut short.
int ReadPpmHeader(InputStream* stream);

}  // namespace qn
