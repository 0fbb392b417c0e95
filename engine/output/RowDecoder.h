// Strict decoding of the raster rows of the command stream: method-3 encoded
// rows, "G" row records and the entries of a block's content. Used by the
// tests and the stream viewer; every fault in the input is reported, nothing
// is read or written outside the spans given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qn {

enum class RowDecodeStatus : std::uint8_t {
    kOk,
    kMalformed,      // a control byte with control & 3 = 2 above 7F, or an unknown entry
    kTruncated,      // a record needs more bytes than the input holds
    kOverrun,        // a record would write past the end of the output
    kTrailingBytes,  // the output is complete but input bytes remain
    kShortRow,       // the input ended before the output was complete
};

// Text for a status, for diagnostics ("ok", "malformed", ...).
const char* RowDecodeStatusName(RowDecodeStatus status);

struct RowDecodeResult {
    RowDecodeStatus status;
    std::size_t nConsumed;  // input bytes read (up to the fault)
    std::size_t nWritten;   // output bytes written (up to the fault)
};

// Decodes all of src (method 3) into dst. Writing stops at dst's end: a record
// that does not fit is kOverrun, more records after a full dst kTrailingBytes.
// A shorter result is kOk with nWritten < dst.size().
RowDecodeResult DecodeRowMethod3(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

// Decodes an encoded row that must fill `row` exactly: kShortRow when it
// produces fewer bytes.
RowDecodeResult DecodeRowExact(std::span<const std::uint8_t> src, std::span<std::uint8_t> row);

// One entry of a block's content: a blank-row code "Z" or a row record "G"
// lo hi + encoded bytes.
struct BlockEntry {
    RowDecodeStatus status;
    bool bBlank;            // "Z": row is cleared to zero
    std::size_t nConsumed;  // bytes of the entry (1 for "Z", 3 + length for "G")
};

// Reads the entry at the start of src; a row record must decode to exactly
// row.size() bytes.
BlockEntry DecodeBlockEntry(std::span<const std::uint8_t> src, std::span<std::uint8_t> row);

}  // namespace qn
