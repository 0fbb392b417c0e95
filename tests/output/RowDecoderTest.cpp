// The strict row decoder reports every fault instead of reading or writing
// past its spans.
#include <gtest/gtest.h>

#include "OutputTestSupport.h"
#include "engine/output/RowDecoder.h"

namespace qn {
namespace {

using test::Bytes;
using test::FromHex;

// A header below 0x80 starts a literal of header + 1 bytes. With the top bit set, the low two bits
// give the unit (0, 1 and 3 for 1, 2 and 4 bytes) and the five bits above them the repeat count
// less one: 88 05 is three times 05. The records yield 2 + 3 + 4 + 4 + 1 = 14 bytes, exactly the
// row.
TEST(RowDecoder, DecodesEachRecordKind) {
    Bytes row(14);
    const Bytes src = FromHex("01 AA BB 88 05 85 01 02 83 0A 0B 0C 0D 00 FF");
    const RowDecodeResult r = DecodeRowExact(src, row);
    ASSERT_EQ(r.status, RowDecodeStatus::kOk);
    EXPECT_EQ(test::Hex(row), "AA BB 05 05 05 01 02 01 02 0A 0B 0C 0D FF");
}

// For a bad record both offsets stay at that record's start: 9C asks for eight bytes after the one
// already written, nine in a row of eight, so the result keeps 2 and 1.
TEST(RowDecoder, ReportsFaultsAtTheirOffset) {
    const struct {
        const char* name;
        const char* src;
        std::size_t rowSize;
        RowDecodeStatus status;
        std::size_t consumed;
        std::size_t written;
    } cases[] = {
        {"unit size 2 code", "00 01 82 07", 4, RowDecodeStatus::kMalformed, 2, 1},
        {"literal runs past the input", "03 01 02", 8, RowDecodeStatus::kTruncated, 0, 0},
        {"repeat without its unit", "83 01 02 03", 8, RowDecodeStatus::kTruncated, 0, 0},
        {"repeat past the row", "00 01 9C 00", 8, RowDecodeStatus::kOverrun, 2, 1},
        {"records after a full row", "83 01 02 03 04 00 09", 4, RowDecodeStatus::kTrailingBytes, 5,
         4},
        {"row not filled", "84 01", 4, RowDecodeStatus::kShortRow, 2, 2},
    };
    for (const auto& c : cases) {
        Bytes row(c.rowSize);
        const RowDecodeResult r = DecodeRowExact(FromHex(c.src), row);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.nConsumed, c.consumed) << c.name;
        EXPECT_EQ(r.nWritten, c.written) << c.name;
    }
}

TEST(RowDecoder, BlockEntries) {
    // The 0xEE fill shows that a blank entry clears the row itself.
    Bytes row(4, 0xEE);
    BlockEntry e = DecodeBlockEntry(FromHex("5A 47"), row);
    EXPECT_EQ(e.status, RowDecodeStatus::kOk);
    EXPECT_TRUE(e.bBlank);
    EXPECT_EQ(e.nConsumed, 1u);
    EXPECT_EQ(row, Bytes(4, 0));

    // The length after 47 is two bytes, low byte first, so 3 + 2 bytes are consumed and the
    // closing 5A is left unread.
    e = DecodeBlockEntry(FromHex("47 02 00 8C 07 5A"), row);
    EXPECT_EQ(e.status, RowDecodeStatus::kOk);
    EXPECT_FALSE(e.bBlank);
    EXPECT_EQ(e.nConsumed, 5u);
    EXPECT_EQ(row, Bytes(4, 7));

    EXPECT_EQ(DecodeBlockEntry(FromHex("47 05 00 8C 07"), row).status, RowDecodeStatus::kTruncated);
    EXPECT_EQ(DecodeBlockEntry(FromHex("47 02"), row).status, RowDecodeStatus::kTruncated);
    EXPECT_EQ(DecodeBlockEntry(FromHex("47 02 00 88 07"), row).status, RowDecodeStatus::kShortRow);
    EXPECT_EQ(DecodeBlockEntry(FromHex("46 00 00"), row).status, RowDecodeStatus::kMalformed);
    EXPECT_EQ(DecodeBlockEntry(Bytes(), row).status, RowDecodeStatus::kTruncated);
}

}  // namespace
}  // namespace qn
