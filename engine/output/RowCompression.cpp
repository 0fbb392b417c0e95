// Row compression for the line stores.
//
// Method 3 is a run-length code of literal records (control 00..7F, then
// control + 1 bytes) and repeat records (control 80..FF: a unit of 1, 2 or 4
// bytes, chosen by control & 3 = 0, 1 or 3, repeated ((control >> 2) & 0x1F) + 1
// times). The encoder takes long flat stretches four bytes at a time (the word
// phase) and codes what lies between them byte by byte (the byte phase).
#include "engine/output/RowCompression.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/output/CommandBytes.h"
#include "engine/output/RowOutput.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

constexpr std::array<std::uint8_t, 256> MakeBitReversal() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (x & (1u << bit)) r |= 0x80u >> bit;
        table[x] = static_cast<std::uint8_t>(r);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> MakePixelPairReversal() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned r = ((x & 0x03) << 6) | ((x & 0x0C) << 2) | ((x & 0x30) >> 2) | (x >> 6);
        table[x] = static_cast<std::uint8_t>(r);
    }
    return table;
}

// Largest counts one record can carry.
constexpr std::size_t kMaxLiteral = 128;
constexpr std::size_t kMaxByteRun = 32;

// A word is four consecutive bytes of the row at any offset, compared whole.
std::uint32_t WordAt(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint8_t* PutLiteral(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    while (n > 0) {
        const std::size_t k = std::min(n, kMaxLiteral);
        *d++ = static_cast<std::uint8_t>(k - 1);
        std::memcpy(d, s, k);
        d += k;
        s += k;
        n -= k;
    }
    return d;
}

std::uint8_t* PutByteRun(std::uint8_t* d, std::uint8_t value, std::size_t n) {
    while (n > 0) {
        const std::size_t k = std::min(n, kMaxByteRun);
        *d++ = static_cast<std::uint8_t>(0x80 | ((k - 1) << 2));
        *d++ = value;
        n -= k;
    }
    return d;
}

// The first i in [from, e - 1) with row[i] == row[i + 1], or e when there is
// none. Halftoned rows are mostly literal, so the search compares eight
// neighbouring pairs at a time: a zero byte of x ^ (x >> 8) marks an equal
// pair, and the lowest flag of the zero-byte test is exact.
std::size_t NextEqualPair(const std::uint8_t* row, std::size_t from, std::size_t e) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t i = from;
    // The lowest zero byte is the first pair only in little-endian order.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 9 <= e; i += 8) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, row + i, sizeof a);
            std::memcpy(&b, row + i + 1, sizeof b);
            const std::uint64_t x = a ^ b;
            const std::uint64_t zero = (x - kOnes) & ~x & kHighs;
            if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        }
    }
    for (; i + 1 < e; ++i)
        if (row[i] == row[i + 1]) return i;
    return e;
}

// Byte phase over [s, e): every stretch of two or more equal bytes becomes a
// repeat record, the bytes between stretches become literal records. Nothing
// crosses the region's ends. (A region of a single byte only occurs as the
// last byte of the row, after a word run; it is written as a 1-byte literal.)
std::uint8_t* PackBytePhase(std::uint8_t* d, const std::uint8_t* row, std::size_t s,
                            std::size_t e) {
    std::size_t literalStart = s;
    std::size_t i = s;
    while (i < e) {
        i = NextEqualPair(row, i, e);
        if (i == e) break;
        std::size_t j = i + 2;
        while (j < e && row[j] == row[i]) ++j;
        d = PutLiteral(d, row + literalStart, i - literalStart);
        d = PutByteRun(d, row[i], j - i);
        literalStart = j;
        i = j;
    }
    return PutLiteral(d, row + literalStart, e - literalStart);
}

// A run of n equal words w[0..3], in the widest unit the word allows: bytes
// when all four are equal, 16-bit halves when the halves are equal, else the
// whole word.
std::uint8_t* PutWordRun(std::uint8_t* d, const std::uint8_t* w, unsigned n) {
    if (w[0] == w[1] && w[1] == w[2] && w[2] == w[3]) {
        unsigned t = 4 * n;  // bytes
        while (t > 0) {
            if (t >= 128) {
                d = PutByte(d, 0xFF);
                for (int i = 0; i < 4; ++i) d = PutByte(d, w[0]);
                t -= 128;
            } else if (t >= 64) {
                d = PutByte(d, 0xFD);
                d = PutByte(d, w[0]);
                d = PutByte(d, w[0]);
                t -= 64;
            } else if (t >= 32) {
                d = PutByte(d, 0xFC);
                d = PutByte(d, w[0]);
                t -= 32;
            } else {
                d = PutByte(d, static_cast<std::uint8_t>(0x80 | ((t - 1) << 2)));
                d = PutByte(d, w[0]);
                t = 0;
            }
        }
    } else if (w[0] == w[2] && w[1] == w[3]) {
        unsigned units = 2 * n;  // 16-bit units
        while (units > 0) {
            if (units >= 64) {
                d = PutByte(d, 0xFF);
                for (int i = 0; i < 4; ++i) d = PutByte(d, w[i]);
                units -= 64;
            } else if (units >= 32) {
                d = PutByte(d, 0xFD);
                d = PutByte(d, w[0]);
                d = PutByte(d, w[1]);
                units -= 32;
            } else {
                d = PutByte(d, static_cast<std::uint8_t>(0x81 | ((units - 1) << 2)));
                d = PutByte(d, w[0]);
                d = PutByte(d, w[1]);
                units = 0;
            }
        }
    } else {
        while (n > 0) {
            const unsigned k = std::min(n, 32u);
            d = PutByte(d, static_cast<std::uint8_t>(0x83 | ((k - 1) << 2)));
            for (int i = 0; i < 4; ++i) d = PutByte(d, w[i]);
            n -= k;
        }
    }
    return d;
}

}  // namespace

constexpr std::array<std::uint8_t, 256> kBitReversal = MakeBitReversal();
constexpr std::array<std::uint8_t, 256> kPixelPairReversal = MakePixelPairReversal();

static_assert(kBitReversal[0x01] == 0x80 && kBitReversal[0x03] == 0xC0 &&
              kBitReversal[0xA0] == 0x05);
static_assert(kPixelPairReversal[0x01] == 0x40 && kPixelPairReversal[0x1B] == 0xE4);

// p is the first byte not yet encoded; remaining counts the bytes left, as a
// signed 16-bit number. When the search for equal words runs out, remaining is
// left 4 short of the true count, which sends the next pass to the tail.
std::uint16_t PackRowMethod3(std::uint8_t* dst, const std::uint8_t* src, std::uint16_t len) {
    std::uint8_t* d = dst;
    std::size_t p = 0;
    auto remaining = static_cast<std::int16_t>(len);
    for (;;) {
        if (remaining < 1) break;
        if (remaining < 9) {
            d = PackBytePhase(d, src, p, len);
            break;
        }
        const std::uint32_t a = WordAt(src + p);
        const std::uint32_t b = WordAt(src + p + 4);
        if (a != b) {
            // Look for the next two equal adjacent words.
            auto r = static_cast<std::int16_t>(remaining - 4);
            std::size_t q = p + 8;
            std::size_t lastCompared = p + 4;
            std::uint32_t previous = b;
            bool found = false;
            while (r > 8) {
                lastCompared = q;
                const std::uint32_t w = WordAt(src + q);
                if (w == previous) {
                    found = true;
                    break;
                }
                r = static_cast<std::int16_t>(r - 4);
                previous = w;
                q += 4;
            }
            const std::size_t next = found ? q - 4 : lastCompared - 4;
            d = PackBytePhase(d, src, p, next);
            p = next;
            remaining = r;
            continue;
        }
        unsigned words = 2;
        remaining = static_cast<std::int16_t>(remaining - 8);
        std::size_t q = p + 8;
        while (remaining > 4 && WordAt(src + q) == a) {
            ++words;
            remaining = static_cast<std::int16_t>(remaining - 4);
            q += 4;
        }
        d = PutWordRun(d, src + p, words);
        p = q;
    }
    return static_cast<std::uint16_t>(d - dst);
}

std::uint16_t PackRowLiteral(std::uint8_t* dst, const std::uint8_t* src, std::uint16_t len) {
    return static_cast<std::uint16_t>(PutLiteral(dst, src, len) - dst);
}

std::uint16_t BuildRowRecord(const std::uint8_t* row, std::uint16_t len, bool twoBits, bool mirror,
                             std::uint8_t* mirrorScratch, std::uint8_t* record) {
    if (mirror) {
        MirrorBytes(mirrorScratch, row, len, twoBits);
        row = mirrorScratch;
    }
    std::uint16_t n = PackRowMethod3(record + 3, row, len);
    // Rows that method 3 would expand beyond the literal form (short literals
    // between pairs of equal bytes cost 4 bytes per 3) are stored as literals,
    // so that a full block always fits its line store.
    if (n > LiteralBound(len)) n = PackRowLiteral(record + 3, row, len);
    record[0] = kRowRecord;
    PutLe16(record + 1, n);
    return static_cast<std::uint16_t>(n + 3);
}

int EncodeRow(LineStore* store, const std::uint8_t* row, std::uint16_t len, RowOutput* out) {
    const std::uint16_t size =
        BuildRowRecord(row, len, HasTwoBitDots(out->wMode), out->bMirror != 0,
                       out->aMirrorRow.data(), out->pEncodeBuf);
    AppendToStore(store, out->pEncodeBuf, size);
    return 1;
}

void MirrorBytes(std::uint8_t* dst, const std::uint8_t* row, std::uint16_t len, bool twoBits) {
    const auto& table = twoBits ? kPixelPairReversal : kBitReversal;
    for (std::size_t i = 0; i < len; ++i) dst[i] = table[row[len - 1 - i]];
}

void MirrorRow(RowOutput* out, const std::uint8_t* row, std::uint16_t len) {
    MirrorBytes(out->aMirrorRow.data(), row, len, HasTwoBitDots(out->wMode));
}

std::uint16_t TrimmedLength(const std::uint8_t* row, std::uint16_t len) {
    std::uint16_t n = len;
    while (n > 0 && row[n - 1] == 0) --n;
    return n;
}

void AppendToStore(LineStore* store, const std::uint8_t* bytes, std::uint16_t n) {
    std::memcpy(store->pWrite, bytes, n);
    store->pWrite += n;
}

}  // namespace qn
