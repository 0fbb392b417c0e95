// Fixed byte sequences of the printer's command language. They contain zero
// bytes, so they are always sent with their sizeof, never as strings.
#pragma once

#include <cstdint>

namespace qn {

inline constexpr std::uint8_t kPrinterReset[] = {0x1B, 0x40};                     // ESC @
inline constexpr std::uint8_t kEnterSequence[] = {0x1B, 0x7C, 0x01, 0x00, 0x09};  // ESC | 01 00 09
inline constexpr std::uint8_t kFormFeed[] = {0x0C};
inline constexpr std::uint8_t kHeldFormFeed[] = {0x0C, 0x00};  // form feed kept in the page buffer
inline constexpr std::uint8_t kCloseSetupY[] = {0x59, 0x00, 0x00};
inline constexpr std::uint8_t kCloseSetupX[] = {0x58, 0x00, 0x00};
inline constexpr std::uint8_t kTailMarker[] = {0x74};  // "t": a held tail follows, more pages come
inline constexpr std::uint8_t kBlockStart[] = {0x69, 0xE1};
inline constexpr std::uint8_t kRightSkip[] = {0x72, 0x00, 0x00};
inline constexpr std::uint8_t kBlankRow = 0x5A;  // "Z"
inline constexpr std::uint8_t kBlankLine[] = {0x5A, 0x5A, 0x5A, 0x5A};
inline constexpr std::uint8_t kRowRecord = 0x47;  // "G"

// Command letters with parameters.
inline constexpr std::uint8_t kCmdBitDepth = 0x49;     // "I"
inline constexpr std::uint8_t kCmdCompression = 0x4D;  // "M"
inline constexpr std::uint8_t kCmdDirection = 0x44;    // "D"
inline constexpr std::uint8_t kCmdMediaInfo = 0x4E;    // "N"
inline constexpr std::uint8_t kCmdPassLayout = 0x50;   // "P"
inline constexpr std::uint8_t kCmdPaperSource = 0x54;  // "T"
inline constexpr std::uint8_t kCmdPaperSize = 0x73;    // "s"
inline constexpr std::uint8_t kCmdMargins = 0x53;      // "S"
inline constexpr std::uint8_t kCmdResolution = 0x52;   // "R"
inline constexpr std::uint8_t kCmdFeed = 0x46;         // "F"
inline constexpr std::uint8_t kCmdRowBytes = 0x77;     // "w"
inline constexpr std::uint8_t kCmdBlockLength = 0x4C;  // "L"

// Little-endian writers: every multi-byte parameter goes through one of these.
inline std::uint8_t* PutByte(std::uint8_t* p, std::uint8_t v) {
    *p = v;
    return p + 1;
}
inline std::uint8_t* PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    return p + 2;
}
inline std::uint8_t* PutLe32(std::uint8_t* p, std::uint32_t v) {
    p = PutLe16(p, static_cast<std::uint16_t>(v & 0xFFFF));
    return PutLe16(p, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace qn
