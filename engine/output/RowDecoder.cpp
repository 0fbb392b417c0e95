// Strict decoding of encoded rows, row records and block contents of the command stream.
#include "engine/output/RowDecoder.h"

#include <algorithm>
#include <cstring>

namespace qn {

const char* RowDecodeStatusName(RowDecodeStatus status) {
    switch (status) {
        case RowDecodeStatus::kOk:
            return "ok";
        case RowDecodeStatus::kMalformed:
            return "malformed record";
        case RowDecodeStatus::kTruncated:
            return "truncated record";
        case RowDecodeStatus::kOverrun:
            return "output overrun";
        case RowDecodeStatus::kTrailingBytes:
            return "trailing bytes";
        case RowDecodeStatus::kShortRow:
            return "short row";
    }
    return "unknown";
}

RowDecodeResult DecodeRowMethod3(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    std::size_t in = 0;
    std::size_t out = 0;
    const auto fault = [&](RowDecodeStatus status) { return RowDecodeResult{status, in, out}; };
    while (in < src.size()) {
        // Tested before the control byte is read, so leftover input after a full row is told apart
        // from a record that is too long for the space left.
        if (out == dst.size()) return fault(RowDecodeStatus::kTrailingBytes);
        const std::uint8_t c = src[in];
        std::size_t unit = 0;   // bytes read after the control byte
        std::size_t count = 0;  // bytes produced
        if (c < 0x80) {
            unit = static_cast<std::size_t>(c) + 1;
            count = unit;
        } else {
            // Repeat record: the low two bits choose the unit size and the next five hold the
            // repeats minus one. 0x85 gives a 2-byte unit repeated twice, so 3 input bytes become
            // 4.
            static constexpr std::size_t kUnitOf[4] = {1, 2, 0, 4};
            unit = kUnitOf[c & 3];
            if (unit == 0) return fault(RowDecodeStatus::kMalformed);
            count = unit * (static_cast<std::size_t>((c >> 2) & 0x1F) + 1);
        }
        // Both checks subtract from the size, which cannot wrap here because in < src.size() and
        // out <= dst.size().
        if (src.size() - in - 1 < unit) return fault(RowDecodeStatus::kTruncated);
        if (dst.size() - out < count) return fault(RowDecodeStatus::kOverrun);
        const std::uint8_t* from = src.data() + in + 1;
        if (c < 0x80) {
            std::memcpy(dst.data() + out, from, count);
        } else {
            for (std::size_t i = 0; i < count; i += unit)
                std::memcpy(dst.data() + out + i, from, unit);
        }
        in += 1 + unit;
        out += count;
    }
    return RowDecodeResult{RowDecodeStatus::kOk, in, out};
}

RowDecodeResult DecodeRowExact(std::span<const std::uint8_t> src, std::span<std::uint8_t> row) {
    RowDecodeResult result = DecodeRowMethod3(src, row);
    // An earlier fault keeps its own status; only a clean but incomplete decode becomes kShortRow.
    if (result.status == RowDecodeStatus::kOk && result.nWritten != row.size())
        result.status = RowDecodeStatus::kShortRow;
    return result;
}

BlockEntry DecodeBlockEntry(std::span<const std::uint8_t> src, std::span<std::uint8_t> row) {
    if (src.empty()) return BlockEntry{RowDecodeStatus::kTruncated, false, 0};
    if (src[0] == 0x5A) {
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        return BlockEntry{RowDecodeStatus::kOk, true, 1};
    }
    if (src[0] != 0x47) return BlockEntry{RowDecodeStatus::kMalformed, false, 0};
    if (src.size() < 3) return BlockEntry{RowDecodeStatus::kTruncated, false, src.size()};
    // Low byte first: 2C 01 is 300.
    const std::size_t n =
        static_cast<std::size_t>(src[1]) | (static_cast<std::size_t>(src[2]) << 8);
    if (src.size() - 3 < n) return BlockEntry{RowDecodeStatus::kTruncated, false, src.size()};
    const RowDecodeResult result = DecodeRowExact(src.subspan(3, n), row);
    // After a fault inside the payload this is the offset of the failing control byte, counted
    // from the start of the entry.
    return BlockEntry{result.status, false,
                      3 + (result.status == RowDecodeStatus::kOk ? n : result.nConsumed)};
}

}  // namespace qn
