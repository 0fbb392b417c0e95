// The lengths of the printer's commands, a raster block and a whole step counted as one.
#include "engine/output/CommandFraming.h"

#include "engine/output/CommandBytes.h"

namespace qn {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kPreambleZero = 0x00;
// Block start 69 E1, "r" and its two bytes, "L" and its four: the header
// whose count gives the rest of the block.
constexpr std::size_t kBlockHeaderBytes = sizeof kBlockStart + sizeof kRightSkip + 5;

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Letters followed by a fixed number of parameter bytes, the letter included.
std::size_t FixedLength(std::uint8_t letter) {
    switch (letter) {
        case kCmdResolution:
        case kCmdMediaInfo:
        case kCmdRowBytes:
        case kCloseSetupY[0]:
        case kCloseSetupX[0]:
        case kRightSkip[0]:
            return 3;
        case kCmdBitDepth:
        case kCmdCompression:
        case kCmdDirection:
        case kCmdPaperSource:
            return 2;
        case kCmdPassLayout:
            return 4;
        case kCmdMargins:
            return 9;
        default:
            return 1;  // "t", "Z", the preamble's zero bytes, and bytes of no command
    }
}

std::size_t BlockLength(std::span<const std::uint8_t> b) {
    if (b.size() < 2) return 0;
    if (b[1] != kBlockStart[1]) return 2;
    if (b.size() < kBlockHeaderBytes) {
        // What is there may already show that no "r" and "L" follow.
        if (b.size() > 2 && b[2] != kRightSkip[0]) return 2;
        if (b.size() > 5 && b[5] != kCmdBlockLength) return 2;
        return 0;
    }
    if (b[2] != kRightSkip[0] || b[5] != kCmdBlockLength) return 2;
    return kBlockHeaderBytes + std::size_t{Le32(&b[6])};
}

// A step: its feed ("F" FF 7F continues it with another "F"), then its
// block if one follows; what comes after the feed decides.
std::size_t StepLength(std::span<const std::uint8_t> b) {
    std::size_t feed = 0;
    for (;;) {
        if (b.size() < feed + 3) return 0;
        const bool continued = b[feed + 1] == 0xFF && b[feed + 2] == 0x7F;
        feed += 3;
        if (!continued || b.size() <= feed || b[feed] != kCmdFeed) break;
    }
    if (b.size() <= feed) return 0;
    if (b[feed] != kBlockStart[0]) return feed;
    const std::size_t block = BlockLength(b.subspan(feed));
    if (block == 0) return 0;
    return block == sizeof kBlockStart ? feed : feed + block;
}

}  // namespace

std::size_t CommandLength(std::span<const std::uint8_t> b) {
    if (b.empty()) return 0;
    switch (b[0]) {
        case kEscape:
            if (b.size() < 2) return 0;
            return b[1] == kEnterSequence[1] ? sizeof kEnterSequence : sizeof kPrinterReset;
        case kFormFeed[0]:
            // A form feed kept in the page buffer is followed by its zero byte;
            // a plain one is the last byte of its sheet and waits for nothing.
            return b.size() >= 2 && b[1] == kPreambleZero ? sizeof kHeldFormFeed : 1;
        case kCmdPaperSize:
            if (b.size() < 2) return 0;
            return b[1] == 0xFF ? 4 : 2;
        case kRowRecord:
            if (b.size() < 3) return 0;
            return 3 + std::size_t{static_cast<std::uint16_t>(b[1] | b[2] << 8)};
        case kCmdBlockLength:
            if (b.size() < 5) return 0;
            return 5 + std::size_t{Le32(&b[1])};
        case kBlockStart[0]:
            return BlockLength(b);
        case kCmdFeed:
            return StepLength(b);
        default:
            return FixedLength(b[0]);
    }
}

}  // namespace qn
