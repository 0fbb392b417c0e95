// The CUPS raster stream format: synchronisation word, page header and its checks.
#include "cups/RasterFormat.h"

#include <cstddef>

namespace qn::rastertoqx {

namespace {

// Limits of a readable page, as the CUPS raster library sets them.
constexpr unsigned kMaxSide = 0x00FFFFFF;
constexpr std::uint64_t kMaxLineBytes = 16u * 1024 * 1024;

// The numeric fields of the header, from AdvanceDistance to the last
// cupsReal, are 32-bit words in the stream's byte order.
constexpr std::size_t kWordsOffset = offsetof(cups_page_header2_t, AdvanceDistance);
constexpr std::size_t kWordCount =
    (offsetof(cups_page_header2_t, cupsString) - kWordsOffset) / sizeof(std::uint32_t);
static_assert(kWordCount == 81);
static_assert(sizeof(cups_page_header2_t) == 1796);
static_assert(sizeof(cups_page_header_t) == 420);

std::uint32_t Swapped(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Colours per pixel of a colour space; 0 for a value that names none.
unsigned ColoursOf(unsigned space, unsigned nBitsPerPixel) {
    switch (space) {
        case CUPS_CSPACE_W:
        case CUPS_CSPACE_K:
        case CUPS_CSPACE_WHITE:
        case CUPS_CSPACE_GOLD:
        case CUPS_CSPACE_SILVER:
        case CUPS_CSPACE_SW:
            return 1;
        case CUPS_CSPACE_RGB:
        case CUPS_CSPACE_CMY:
        case CUPS_CSPACE_YMC:
        case CUPS_CSPACE_CIEXYZ:
        case CUPS_CSPACE_CIELab:
        case CUPS_CSPACE_SRGB:
        case CUPS_CSPACE_ADOBERGB:
            return 3;
        case CUPS_CSPACE_RGBA:
        case CUPS_CSPACE_RGBW:
        case CUPS_CSPACE_CMYK:
        case CUPS_CSPACE_YMCK:
        case CUPS_CSPACE_KCMY:
        case CUPS_CSPACE_GMCK:
        case CUPS_CSPACE_GMCS:
            return 4;
        case CUPS_CSPACE_KCMYcm:
            return nBitsPerPixel < 8 ? 6 : 4;
        default:
            if (space >= CUPS_CSPACE_ICC1 && space <= CUPS_CSPACE_ICCF) return 3;
            if (space >= CUPS_CSPACE_DEVICE1 && space <= CUPS_CSPACE_DEVICEF) {
                return space - CUPS_CSPACE_DEVICE1 + 1;
            }
            return 0;
    }
}

std::string Text(std::uint64_t n) {
    return std::to_string(n);
}

// A field of the header as the word the stream gave, whatever it holds:
// the enumerations of colour order and space cannot hold every word.
std::uint32_t Word(const cups_page_header2_t& h, std::size_t nOffset) {
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&h) + nOffset, sizeof word);
    return word;
}

// The highest colour space value the enumeration holds (its values fit six bits).
constexpr std::uint32_t kMaxColorSpace = 63;
static_assert(CUPS_CSPACE_DEVICEF <= kMaxColorSpace);

}  // namespace

SyncWord ParseSyncWord(const std::uint8_t (&aBytes)[4], RasterFormat* format) {
    std::uint32_t word = 0;
    std::memcpy(&word, aBytes, sizeof word);
    switch (word) {
        case CUPS_RASTER_SYNCv1:
        case CUPS_RASTER_REVSYNCv1:
            format->nHeaderSize = sizeof(cups_page_header_t);
            break;
        case CUPS_RASTER_SYNCv2:
        case CUPS_RASTER_REVSYNCv2:
            format->bCompressed = true;
            break;
        case CUPS_RASTER_SYNC:
        case CUPS_RASTER_REVSYNC:
            break;
        case CUPS_RASTER_SYNCapple:
        case CUPS_RASTER_REVSYNCapple:
            return SyncWord::kAppleRaster;
        default:
            return SyncWord::kUnknown;
    }
    format->bSwapped = word == CUPS_RASTER_REVSYNCv1 || word == CUPS_RASTER_REVSYNCv2 ||
                       word == CUPS_RASTER_REVSYNC;
    return SyncWord::kRaster;
}

void DecodeHeader(const std::uint8_t* pBytes, const RasterFormat& format,
                  cups_page_header2_t* header) {
    std::memset(header, 0, sizeof *header);
    std::memcpy(header, pBytes, format.nHeaderSize);
    if (!format.bSwapped) return;
    auto* base = reinterpret_cast<unsigned char*>(header) + kWordsOffset;
    for (std::size_t i = 0; i < kWordCount; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, base + i * sizeof word, sizeof word);
        word = Swapped(word);
        std::memcpy(base + i * sizeof word, &word, sizeof word);
    }
}

unsigned PixelBytes(const cups_page_header2_t& h) {
    const unsigned bits =
        h.cupsColorOrder == CUPS_ORDER_CHUNKED ? h.cupsBitsPerPixel : h.cupsBitsPerColor;
    const unsigned bytes = (bits + 7) / 8;
    return bytes == 0 ? 1 : bytes;
}

std::uint8_t ClearedByte(const cups_page_header2_t& h) {
    switch (h.cupsColorSpace) {
        case CUPS_CSPACE_W:
        case CUPS_CSPACE_RGB:
        case CUPS_CSPACE_SW:
        case CUPS_CSPACE_SRGB:
        case CUPS_CSPACE_RGBW:
        case CUPS_CSPACE_ADOBERGB:
            return 0xFF;
        default:
            return 0x00;
    }
}

std::string HeaderFault(const cups_page_header2_t& h) {
    const std::string limit = " (1 to " + Text(kMaxSide) + ")";
    if (h.cupsWidth == 0 || h.cupsWidth > kMaxSide) {
        return "cupsWidth is " + Text(h.cupsWidth) + ", no number of pixels per line" + limit + ".";
    }
    if (h.cupsHeight == 0 || h.cupsHeight > kMaxSide) {
        return "cupsHeight is " + Text(h.cupsHeight) + ", no number of lines" + limit + ".";
    }
    const unsigned bits = h.cupsBitsPerColor;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        return "cupsBitsPerColor is " + Text(bits) + "; it must be 1, 2, 4, 8 or 16.";
    }
    const std::uint32_t order = Word(h, offsetof(cups_page_header2_t, cupsColorOrder));
    if (order > CUPS_ORDER_PLANAR) {
        return "cupsColorOrder is " + Text(order) +
               "; it must be 0 (chunky), 1 (banded) or 2 (planar).";
    }
    const std::uint32_t space = Word(h, offsetof(cups_page_header2_t, cupsColorSpace));
    const unsigned colours = space > kMaxColorSpace ? 0
                             : h.cupsNumColors != 0 ? h.cupsNumColors
                                                    : ColoursOf(space, h.cupsBitsPerPixel);
    if (colours == 0) {
        return "cupsColorSpace is " + Text(space) + ", which names no colour space.";
    }
    const std::uint64_t pixelBits =
        h.cupsColorOrder == CUPS_ORDER_CHUNKED ? std::uint64_t{bits} * colours : bits;
    if (h.cupsBitsPerPixel != pixelBits) {
        return "cupsBitsPerPixel is " + Text(h.cupsBitsPerPixel) + "; " + Text(colours) +
               " colours of " + Text(bits) + " bits need " + Text(pixelBits) + ".";
    }
    std::uint64_t lineBytes = (std::uint64_t{h.cupsWidth} * h.cupsBitsPerPixel + 7) / 8;
    if (h.cupsColorOrder == CUPS_ORDER_BANDED) lineBytes *= colours;
    if (h.cupsBytesPerLine != lineBytes) {
        return "cupsBytesPerLine is " + Text(h.cupsBytesPerLine) + ", but " + Text(h.cupsWidth) +
               " pixels of " + Text(h.cupsBitsPerPixel) + " bits take " + Text(lineBytes) + ".";
    }
    if (lineBytes > kMaxLineBytes) {
        return "cupsBytesPerLine is " + Text(lineBytes) + ", more than the " + Text(kMaxLineBytes) +
               " bytes a line may have.";
    }
    if (lineBytes % PixelBytes(h) != 0) {
        return "cupsBytesPerLine is " + Text(lineBytes) + ", no whole number of " +
               Text(PixelBytes(h)) + "-byte pixels.";
    }
    if (h.HWResolution[0] == 0 || h.HWResolution[1] == 0) {
        return "HWResolution is " + Text(h.HWResolution[0]) + "x" + Text(h.HWResolution[1]) +
               " dpi.";
    }
    return "";
}

}  // namespace qn::rastertoqx
