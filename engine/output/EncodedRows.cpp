// Encoding the ink rows of a chunk's output lines ahead of their routing.
#include "engine/output/EncodedRows.h"

#include <cstring>
#include <new>

#include "engine/output/RowCompression.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

constexpr int kInks = 4;  // planes C, M, Y, K of an output line
constexpr int kBlackPlane = 3;

}  // namespace

bool EncodedRows::Reserve(const Geometry& geometry, int lines) {
    g_ = geometry;
    lines_ = lines;
    slotBytes_ = 3 + LiteralBound(g_.wRowBytes);
    slots_ = static_cast<std::size_t>(lines) * static_cast<std::size_t>(g_.nSubPasses) * kInks;
    // Memory is replaced only when the need exceeds it. A failed nothrow allocation leaves the
    // capacity at 0, so the comparison at the end returns false and a later call tries again.
    if (slots_ * slotBytes_ > capacity_) {
        records_.reset(new (std::nothrow) std::uint8_t[slots_ * slotBytes_]);
        capacity_ = records_ ? slots_ * slotBytes_ : 0;
    }
    if (slots_ > slotCapacity_) {
        sizes_.reset(new (std::nothrow) std::uint16_t[slots_]);
        trimmed_.reset(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(lines) * kInks]);
        slotCapacity_ = sizes_ && trimmed_ ? slots_ : 0;
    }
    return capacity_ >= slots_ * slotBytes_ && slotCapacity_ >= slots_;
}

std::size_t EncodedRows::Slot(int line, int pass, int ink) const {
    return (static_cast<std::size_t>(line) * static_cast<std::size_t>(g_.nSubPasses) +
            static_cast<std::size_t>(pass)) *
               kInks +
           static_cast<std::size_t>(ink);
}

void EncodedRows::Encode(const std::uint8_t* area, int first, int last, std::uint8_t* scratch) {
    const bool twoBits = HasTwoBitDots(g_.wMode);
    const std::uint16_t wClass = ModeClass(g_.wMode);
    const bool masked = g_.nSubPasses > 1;
    // Without four inks only K is encoded; the C, M and Y entries are not written, so their
    // trimmed lengths mean nothing then.
    const int firstInk = HasFourInks(g_.wMode) ? 0 : kBlackPlane;
    std::uint8_t* mask = scratch;
    std::uint8_t* mirror = scratch + g_.wRowBytes;
    // Method 3 may run past the literal bound before it falls back to
    // literals, so a record is built in scratch as large as the router's, and
    // only the finished record (never more than 3 + LiteralBound bytes) is
    // kept.
    std::uint8_t* record = scratch + 2 * g_.wRowBytes;
    for (int line = first; line < last; ++line) {
        const std::uint8_t* planes = area + static_cast<std::size_t>(line) * kInks *
                                                static_cast<std::size_t>(g_.nPlaneStride);
        for (int ink = firstInk; ink < kInks; ++ink) {
            const std::uint8_t* row =
                planes + static_cast<std::size_t>(ink) * static_cast<std::size_t>(g_.nPlaneStride);
            const std::uint16_t length = TrimmedLength(row, g_.wRowBytes);
            trimmed_[static_cast<std::size_t>(line) * kInks + static_cast<std::size_t>(ink)] =
                length;
            // A blank row gets no record and its slots keep their old contents, so a reader must
            // see a non-zero Trimmed before it asks for Record.
            if (length == 0) continue;
            for (int pass = 0; pass < g_.nSubPasses; ++pass) {
                const std::uint8_t* source = row;
                if (masked) {
                    MaskSubPass(mask, row, g_.wRowBytes, wClass, twoBits,
                                static_cast<unsigned>(pass));
                    source = mask;
                }
                const std::size_t slot = Slot(line, pass, ink);
                const std::uint16_t size =
                    BuildRowRecord(source, g_.wRowBytes, twoBits, g_.bMirror, mirror, record);
                std::memcpy(records_.get() + slot * slotBytes_, record, size);
                sizes_[slot] = size;
            }
        }
    }
}

std::uint16_t EncodedRows::Trimmed(int line, int ink) const {
    return trimmed_[static_cast<std::size_t>(line) * kInks + static_cast<std::size_t>(ink)];
}

const std::uint8_t* EncodedRows::Record(int line, int pass, int ink, std::uint16_t* size) const {
    const std::size_t slot = Slot(line, pass, ink);
    *size = sizes_[slot];
    return records_.get() + slot * slotBytes_;
}

}  // namespace qn
