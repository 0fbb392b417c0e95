// Row compression: the "G" row records of the line stores, the run-length
// encoding of method 3 and the mirror transformation for mirror printing.
#pragma once

#include <array>
#include <cstdint>

namespace qn {

struct LineStore;
struct RowOutput;

// Appends one row record ("G", 16-bit length, encoded bytes) for len bytes of
// row to the store; mirrored first when out->bMirror is set. Always 1.
int EncodeRow(LineStore* store, const std::uint8_t* row, std::uint16_t len, RowOutput* out);

// Builds the row record ("G", 16-bit length, encoded bytes) of len bytes of
// row at `record` (room for 3 + LiteralBound(len) bytes), mirrored first when
// `mirror` is set, through `mirrorScratch` (len bytes); returns its size.
// `twoBits`: the row holds two-bit pixels.
std::uint16_t BuildRowRecord(const std::uint8_t* row, std::uint16_t len, bool twoBits, bool mirror,
                             std::uint8_t* mirrorScratch, std::uint8_t* record);

// Encodes len bytes of src into dst with method 3; the encoded length.
std::uint16_t PackRowMethod3(std::uint8_t* dst, const std::uint8_t* src, std::uint16_t len);

// Encodes len bytes of src into dst as literal records only (128 bytes per
// record); the encoded length, never more than LiteralBound(len).
std::uint16_t PackRowLiteral(std::uint8_t* dst, const std::uint8_t* src, std::uint16_t len);

// Size of the literal-only encoding of len bytes. A row record never needs
// more than this plus its 3-byte header, which is what the line stores are
// sized for.
constexpr std::uint32_t LiteralBound(std::uint32_t len) {
    return len + (len + 127) / 128;
}

// Writes len bytes of row read right to left, pixel for pixel, to dst.
void MirrorBytes(std::uint8_t* dst, const std::uint8_t* row, std::uint16_t len, bool twoBits);

// Writes the row read right to left, pixel for pixel, into out->aMirrorRow.
void MirrorRow(RowOutput* out, const std::uint8_t* row, std::uint16_t len);

// Index of the last nonzero byte plus one; 0 for an all-zero row.
std::uint16_t TrimmedLength(const std::uint8_t* row, std::uint16_t len);

// Copies n bytes to the store's write position and advances it.
void AppendToStore(LineStore* store, const std::uint8_t* bytes, std::uint16_t n);

// Byte x with its eight bits in reverse order.
extern const std::array<std::uint8_t, 256> kBitReversal;
// Byte x with its four 2-bit pixels in reverse order, each pixel intact.
extern const std::array<std::uint8_t, 256> kPixelPairReversal;

}  // namespace qn
