// Method-3 row encoding, row records, mirror transformation and the small
// store helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <span>

#include "OutputTestSupport.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowDecoder.h"
#include "engine/output/RowOutput.h"
#include "engine/setup/LineStore.h"

namespace qn {
namespace {

using test::Bytes;
using test::FromHex;
using test::Hex;

// Appends the unit whole each time, so the result holds times * unit.size() bytes, and zero times
// gives an empty row.
Bytes Repeat(const Bytes& unit, std::size_t times) {
    Bytes row;
    for (std::size_t i = 0; i < times; ++i) row.insert(row.end(), unit.begin(), unit.end());
    return row;
}

// The first row is taken by value, so appending to it leaves the caller's row as it was.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Calls the encoder directly, with no record header, mirroring or literal fallback, so tests see
// the plain method-3 bytes. The length passes through 16 bits, so rows must stay below 65536
// bytes.
Bytes Pack(const Bytes& row) {
    // The buffer has to hold the longest encoding before its length is known. Twice the row plus
    // 16 exceeds the 4/3 growth plus 8 that ExpectRoundTrip allows; a one-byte row needs 2 bytes
    // and gets 18.
    Bytes out(2 * row.size() + 16);
    const std::uint16_t n =
        PackRowMethod3(out.data(), row.data(), static_cast<std::uint16_t>(row.size()));
    out.resize(n);
    return out;
}

// The expected encoding is text in the format Hex produces, so spacing and letter case count in
// the comparison.
struct EncodeCase {
    const char* name;
    Bytes row;
    const char* encoded;
};

// In the expected bytes a header below 0x80 starts a literal of header + 1 bytes. A higher one
// repeats a unit: bits 2 to 6 hold the count minus 1, and the low two bits give the unit size, 0
// for one byte, 1 for two and 3 for four. So 9C 00 is eight zeros and 8D 01 02 is 01 02 four
// times. The 128 zeros are split into 64 (FD 00 00), 32 (FC 00), 28 (EC 00) and 4 (8C 00).
TEST(PackRowMethod3, MatchesTheReferenceEncodings) {
    const EncodeCase cases[] = {
        {"single byte", {0x01}, "00 01"},
        {"three equal bytes", {0x05, 0x05, 0x05}, "88 05"},
        {"8 zero", Bytes(8, 0), "9C 00"},
        {"9 zero: word run then 1-byte tail literal", Bytes(9, 0), "9C 00 00 00"},
        {"9 equal nonzero", Bytes(9, 0x37), "9C 37 00 37"},
        {"12 zero", Bytes(12, 0), "9C 00 8C 00"},
        {"16 zero", Bytes(16, 0), "AC 00 8C 00"},
        {"128 zero", Bytes(128, 0), "FD 00 00 FC 00 EC 00 8C 00"},
        {"129 zero", Bytes(129, 0), "FF 00 00 00 00 00 00"},
        {"01 02 six times", Repeat({0x01, 0x02}, 6), "8D 01 02 03 01 02 01 02"},
        {"01 02 03 04 four times then 09", Concat(Repeat({1, 2, 3, 4}, 4), {0x09}),
         "8F 01 02 03 04 00 09"},
        {"pairs", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, "84 01 84 02 84 03 84 04 84 05"},
        {"1544 zero", Bytes(1544, 0),
         "FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 "
         "FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 "
         "FF 00 00 00 00 FF 00 00 00 00 8C 00 8C 00"},
        // Four equal bytes across the first word boundary of a region: the
        // search for equal words runs out, so the region ends at offset 4.
        {"stretch across a region boundary",
         FromHex("01 02 07 07 07 07 03 04 05 06 08 09 0A 0B 0C 0D"),
         "01 01 02 84 07 84 07 09 03 04 05 06 08 09 0A 0B 0C 0D"},
        // A literal region before a word run, then a run of distinct words.
        {"literal then word run", Concat({9, 8, 7, 6}, Repeat({1, 2, 3, 4}, 3)),
         "03 09 08 07 06 87 01 02 03 04 03 01 02 03 04"},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(Hex(Pack(c.row)), c.encoded) << c.name;
    }
}

TEST(PackRowMethod3, CutsLiteralsAt128Bytes) {
    Bytes row(300);
    // Neighbours differ by 7 modulo 256, so the wrap past 255 creates no equal pair either.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // No two adjacent bytes or words are equal. The word search runs out 12
    // bytes before the end: a region of 288 bytes (literals of 128, 128, 32),
    // then the 12-byte tail as one literal.
    const Bytes encoded = Pack(row);
    // The three full-region literals take 129, 129 and 33 bytes with their headers and the tail
    // takes 13, 304 in all. The headers therefore sit at 0, 129, 258 and 291, each holding its
    // literal's length minus 1.
    ASSERT_EQ(encoded.size(), 304u);
    EXPECT_EQ(encoded[0], 0x7F);
    EXPECT_EQ(encoded[129], 0x7F);
    EXPECT_EQ(encoded[258], 0x1F);
    EXPECT_EQ(encoded[291], 0x0B);
}

// Row generators for the round trip: each stresses another part of the
// encoder (word boundaries, the word search, region tails, long literals).
using Generator = std::function<void(Bytes&, std::mt19937&)>;

// Generators overwrite a row in place and keep its length. The row must not be empty, because some
// of them take a remainder by its size.
std::vector<std::pair<const char*, Generator>> Generators() {
    return {
        {"random",
         [](Bytes& r, std::mt19937& g) {
             for (auto& b : r) b = static_cast<std::uint8_t>(g());
         }},
        {"sparse dots",
         [](Bytes& r, std::mt19937& g) {
             // About one byte in 23 gets a single set bit; the rest stay blank, which gives long
             // zero runs broken at irregular offsets.
             for (auto& b : r) b = (g() % 23 == 0) ? static_cast<std::uint8_t>(1u << (g() % 8)) : 0;
         }},
        {"runs of random length",
         [](Bytes& r, std::mt19937& g) {
             std::size_t i = 0;
             while (i < r.size()) {
                 const std::size_t n = 1 + g() % 19;
                 // A third of the runs are forced to zero; the others take a random value, so
                 // neighbouring runs can merge when their values match.
                 const auto v = static_cast<std::uint8_t>(g() % 3 == 0 ? 0 : g());
                 // The second condition cuts the last run at the end of the row.
                 for (std::size_t k = 0; k < n && i < r.size(); ++k) r[i++] = v;
             }
         }},
        {"periodic",
         [](Bytes& r, std::mt19937& g) {
             // Periods 1, 2 and 4 make every four-byte word of the row equal, while the other
             // periods generally do not, so both repeated and changing words occur.
             const std::size_t period = 1 + g() % 8;
             Bytes unit(period);
             for (auto& b : unit) b = static_cast<std::uint8_t>(g());
             for (std::size_t i = 0; i < r.size(); ++i) r[i] = unit[i % period];
         }},
        {"flat with interruptions",
         [](Bytes& r, std::mt19937& g) {
             const auto v = static_cast<std::uint8_t>(g() % 2 ? 0 : 0xFF);
             std::fill(r.begin(), r.end(), v);
             for (int k = 0; k < 4; ++k) r[g() % r.size()] = static_cast<std::uint8_t>(g());
         }},
        {"pair then single (worst expansion)",
         [](Bytes& r, std::mt19937& g) {
             const auto a = static_cast<std::uint8_t>(g());
             // The increment wraps from 255 to 0, so b differs from a for every a. Each a a b
             // group then costs a two-byte run and a two-byte literal.
             const auto b = static_cast<std::uint8_t>(a + 1);
             for (std::size_t i = 0; i < r.size(); ++i) r[i] = (i % 3 == 2) ? b : a;
         }},
        {"words with a moving odd byte",
         [](Bytes& r, std::mt19937& g) {
             for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i % 4);
             // Since 13 is one more than a multiple of 4, each flipped byte sits one place further
             // along in its word than the one before.
             for (std::size_t i = g() % 13; i < r.size(); i += 13) r[i] ^= 0x80;
         }},
        {"halves equal",
         [](Bytes& r, std::mt19937& g) {
             const auto a = static_cast<std::uint8_t>(g()), b = static_cast<std::uint8_t>(g());
             for (std::size_t i = 0; i < r.size(); ++i) r[i] = (i % 2) ? b : a;
             // Half of the rows get a changed middle byte, which can break the alternation inside
             // one long run.
             if (g() % 2) r[r.size() / 2] = static_cast<std::uint8_t>(a ^ b ^ 0x5A);
         }},
    };
}

// A failed ASSERT leaves only this helper, so callers must check HasFatalFailure to stop their own
// loops. The decoder learns the row length from the size of the decoded buffer. The size limit
// adds 8 bytes because short rows grow by more than a third: one byte becomes two.
void ExpectRoundTrip(const Bytes& row, const char* generator) {
    const Bytes encoded = Pack(row);
    Bytes decoded(row.size());
    const RowDecodeResult result = DecodeRowExact(encoded, decoded);
    ASSERT_EQ(result.status, RowDecodeStatus::kOk)
        << generator << ", length " << row.size() << ": " << RowDecodeStatusName(result.status);
    ASSERT_EQ(decoded, row) << generator << ", length " << row.size();
    // Short literals between byte pairs are the costliest input: 4 bytes per 3.
    ASSERT_LE(encoded.size(), row.size() * 4 / 3 + 8) << generator << ", length " << row.size();
}

TEST(PackRowMethod3, DecodesBackToEveryRowLength) {
    const auto generators = Generators();
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 rng(20261218);
    Bytes row;
    for (std::size_t len = 1; len <= kMaxRowBytes; ++len) {
        row.assign(len, 0);
        // There are eight generators, so a length always meets the same one: multiples of 8 get
        // random bytes, for example. The boundary-length test covers the other pairings for
        // selected lengths.
        const auto& [name, generate] = generators[len % generators.size()];
        generate(row, rng);
        ExpectRoundTrip(row, name);
        if (HasFatalFailure()) return;
    }
}

TEST(PackRowMethod3, DecodesBackForEveryGeneratorAtBoundaryLengths) {
    const std::size_t lengths[] = {1,   2,   3,   4,   5,    7,    8,    9,    11,   12,   13,
                                   16,  17,  31,  32,  33,   63,   64,   65,   127,  128,  129,
                                   255, 256, 257, 612, 1224, 1543, 1544, 1545, 2448, 3087, 3088};
    std::mt19937 rng(7);
    Bytes row;
    for (const auto& [name, generate] : Generators()) {
        for (std::size_t len : lengths) {
            // The random engine is not reseeded between trials, so the eight rows of one length
            // are drawn from different parts of its sequence.
            for (int trial = 0; trial < 8; ++trial) {
                row.assign(len, 0);
                generate(row, rng);
                ExpectRoundTrip(row, name);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A record store with the scratch areas of a real chunk.
struct RecordFixture {
    Bytes storeMemory = Bytes(1 << 16);
    Bytes encodeBuf = Bytes(kBandWorkSize);
    Bytes fillBuf = Bytes(kBandWorkSize);
    LineStore store{};
    RowOutput out{};

    RecordFixture() {
        // Both pointers start at the same place, meaning an empty store. They and the scratch
        // pointers refer to this object's own buffers, so a copied fixture would still point into
        // the original.
        store.pStart = store.pWrite = storeMemory.data();
        out.pEncodeBuf = encodeBuf.data();
        out.pFillBuf = fillBuf.data();
        out.nMethod = 3;
    }
    // Copies the bytes written so far, so a result already taken does not change when more rows
    // are encoded.
    Bytes Stored() const { return Bytes(store.pStart, store.pWrite); }
};

TEST(EncodeRow, AppendsRecordsBackToBack) {
    RecordFixture f;
    const Bytes first = {0x80, 0, 0, 0, 0, 0, 0, 0};
    const Bytes second = Bytes(9, 0x11);
    EXPECT_EQ(EncodeRow(&f.store, first.data(), 8, &f.out), 1);
    EXPECT_EQ(EncodeRow(&f.store, second.data(), 9, &f.out), 1);
    // A record is 47, a 16-bit length with its low byte first, then the encoded row. The length
    // leaves out these three leading bytes: both records say 4 and occupy 7. The first row is a
    // one-byte literal 80 followed by seven zeros (98 00).
    EXPECT_EQ(Hex(f.Stored()), "47 04 00 00 80 98 00 47 04 00 9C 11 00 11");
}

TEST(EncodeRow, StoresRowsThatMethod3WouldExpandAsLiterals) {
    RecordFixture f;
    Bytes row(kMaxRowBytes);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = (i % 3 == 2) ? 0x41 : 0x40;
    // Confirms that the 40 40 41 pattern really expands beyond the literal form; otherwise the
    // checks below would not exercise the fallback.
    ASSERT_GT(Pack(row).size(), LiteralBound(kMaxRowBytes));
    EncodeRow(&f.store, row.data(), kMaxRowBytes, &f.out);
    const Bytes stored = f.Stored();
    ASSERT_EQ(stored.size(), 3 + LiteralBound(kMaxRowBytes));
    EXPECT_EQ(stored[0], 0x47);
    EXPECT_EQ(stored[1] | (stored[2] << 8), static_cast<int>(LiteralBound(kMaxRowBytes)));
    Bytes decoded(row.size());
    // Skips the marker and the two length bytes. The fallback must still be readable by the
    // ordinary row decoder.
    EXPECT_EQ(DecodeRowExact(std::span(stored).subspan(3), decoded).status, RowDecodeStatus::kOk);
    EXPECT_EQ(decoded, row);
}

TEST(EncodeRow, MirrorsBeforeEncoding) {
    RecordFixture f;
    f.out.bMirror = 1;
    const Bytes oneBit = {0x01, 0x00, 0x00, 0x00};  // last pixel set
    EncodeRow(&f.store, oneBit.data(), 4, &f.out);
    // Changed only after the first row, which must be mirrored as one-bit pixels. From here pixels
    // are two bits wide: 1B holds 0, 1, 2, 3 and becomes E4, which holds 3, 2, 1, 0.
    f.out.wMode = 0x2000;
    const Bytes twoBit = {0x1B, 0x00};
    EncodeRow(&f.store, twoBit.data(), 2, &f.out);
    // Mirrored: 00 00 00 80, and 00 E4.
    EXPECT_EQ(Hex(f.Stored()), "47 04 00 88 00 00 80 47 03 00 01 00 E4");
}

// Pixel i of a row with `bits` bits per pixel.
unsigned PixelOf(const Bytes& row, std::size_t i, unsigned bits) {
    const std::size_t perByte = 8 / bits;
    // Pixel 0 lies in the highest bits. For two-bit pixels, pixel 1 has shift 8 - 2 * 2 = 4, so
    // byte 1B gives 1. The pixel width must divide 8.
    const unsigned shift = static_cast<unsigned>(8 - bits * (1 + i % perByte));
    return (row[i / perByte] >> shift) & ((1u << bits) - 1);
}

TEST(MirrorRow, ReversalTablesReverseThePixelsOfEveryByte) {
    for (unsigned x = 0; x < 256; ++x) {
        const Bytes in = {static_cast<std::uint8_t>(x)};
        const Bytes bits = {kBitReversal[x]};
        const Bytes pairs = {kPixelPairReversal[x]};
        for (std::size_t i = 0; i < 8; ++i)
            ASSERT_EQ(PixelOf(bits, i, 1), PixelOf(in, 7 - i, 1)) << x;
        for (std::size_t i = 0; i < 4; ++i)
            ASSERT_EQ(PixelOf(pairs, i, 2), PixelOf(in, 3 - i, 2)) << x;
    }
    // The loops above would also pass if PixelOf counted pixels from the wrong end, since a
    // reversal looks the same both ways. These fixed values do not depend on it.
    EXPECT_EQ(kBitReversal[0x01], 0x80);
    EXPECT_EQ(kBitReversal[0xA0], 0x05);
    EXPECT_EQ(kPixelPairReversal[0x01], 0x40);
    EXPECT_EQ(kPixelPairReversal[0x1B], 0xE4);
}

TEST(MirrorRow, ReadsTheRowRightToLeftPixelForPixel) {
    std::mt19937 rng(3);
    for (unsigned bits : {1u, 2u}) {
        for (std::size_t len :
             {std::size_t{1}, std::size_t{7}, std::size_t{1544}, std::size_t{kMaxRowBytes}}) {
            RowOutput out{};
            out.wMode = bits == 2 ? 0x2000 : 0x0000;
            Bytes row(len);
            for (auto& b : row) b = static_cast<std::uint8_t>(rng());
            MirrorRow(&out, row.data(), static_cast<std::uint16_t>(len));
            // The mirrored row is read from the output object, and only its first len bytes belong
            // to this row.
            const Bytes mirrored(out.aMirrorRow.begin(),
                                 out.aMirrorRow.begin() + static_cast<std::ptrdiff_t>(len));
            const std::size_t pixels = len * 8 / bits;
            for (std::size_t p = 0; p < pixels; ++p)
                ASSERT_EQ(PixelOf(mirrored, p, bits), PixelOf(row, pixels - 1 - p, bits))
                    << bits << " bits, length " << len << ", pixel " << p;
        }
    }
}

// Zeros before or between inked bytes count, and only trailing ones are dropped: 0 5 0 gives 2. A
// blank row gives 0.
TEST(TrimmedLength, CountsUpToTheLastInkedByte) {
    const struct {
        Bytes row;
        std::uint16_t expected;
    } cases[] = {
        {{0, 0, 0}, 0}, {{5}, 1}, {{0, 5, 0}, 2}, {{0, 0, 7}, 3}, {{1, 0, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimmedLength(c.row.data(), static_cast<std::uint16_t>(c.row.size())), c.expected)
            << Hex(c.row);
}

}  // namespace
}  // namespace qn
