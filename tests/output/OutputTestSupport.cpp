// The raster-output tests' engine context and parser of the raster command stream.
#include "OutputTestSupport.h"

#include <cstdlib>
#include <span>

#include "engine/halftone/HalftoneMethods.h"
#include "engine/output/JobCommands.h"
#include "engine/output/RowDecoder.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn::test {

TestEngine::TestEngine(std::uint16_t wPrintMode, std::uint8_t nRasterMethod, int nWidth) {
    ctx.wPrintMode = wPrintMode;
    ctx.nRasterMethod = nRasterMethod;
    ctx.nCompressMethod = 3;
    UseHalftoneMethod(&ctx, kMethodDiffusion);
    // As after the page setup, which sends "I" for the page's mode.
    ctx.bLastBitDepth = BitDepthByte(wPrintMode);
    const RasterMethod& row = FindRasterMethod(wPrintMode, nRasterMethod);
    stores.resize(row.wSteps);
    for (std::size_t i = 0; i < stores.size(); ++i) {
        stores[i].resize(HasDoubledOutputLines(wPrintMode) ? kWideLineStoreUnit : kLineStoreUnit);
        ctx.aLineStore[i].pStart = ctx.aLineStore[i].pWrite = stores[i].data();
    }
    ctx.pBandLine = bandLine.data();
    ctx.pBandWork = work.data();
    ctx.pBandWork2 = work2.data();
    ctx.wOutputPhase = 1;
    band.nWidth = nWidth;
    band.nLines = 512;
    band.nKind = kBandKindRgb;
}

std::uint8_t* TestEngine::PlaneRow(int line, int ink) {
    const int stride = PlaneBytes(ctx.wPrintMode);
    return bandLine.data() + static_cast<std::size_t>((line * 4 + ink) * stride);
}

void TestEngine::Chunk(int nLines, int nInk) {
    OutputBandRows(&ctx, nLines, &band, nInk);
    ctx.wOutputPhase = 0;
}

void TestEngine::PageEnd() {
    ctx.wOutputPhase = 2;
    OutputBandRows(&ctx, 0, &band, 1);
    // Arms the first-chunk state again, but leaves the paper position and stores for tests to
    // inspect; StartPage clears those.
    ctx.wOutputPhase = 1;
}

void TestEngine::StartPage() {
    ctx.wOutputPhase = 1;
    ctx.nPaperPos = 0;
    ctx.wBlockRows = 0;
    ctx.nBlockStep = 0;
    for (std::size_t i = 0; i < stores.size(); ++i) ResetLineStore(&ctx.aLineStore[i]);
}

void TestEngine::EnableHoldBack(std::uint32_t nTailStart) {
    pageBuffer.assign(kPageBufferSize, 0);
    // Taken after assign, which may move the memory. The held bytes run from pageBuffer.data() to
    // pPageWrite.
    ctx.pPageBuffer = ctx.pPageWrite = pageBuffer.data();
    ctx.bOutFlags = kOutBuffering;
    ctx.nTailStart = nTailStart;
}

std::size_t TestEngine::StoreSize() const {
    return stores.empty() ? 0 : stores[0].size();
}

ParsedStream ParseRasterStream(const Bytes& s) {
    ParsedStream parsed;
    std::size_t i = 0;
    const auto fail = [&](const std::string& why) {
        parsed.bOk = false;
        parsed.error = why + " at offset " + std::to_string(i);
        return parsed;
    };
    // Each branch checks the length before advancing, so i never passes s.size() and the
    // subtraction cannot wrap.
    const auto need = [&](std::size_t n) { return s.size() - i >= n; };
    while (i < s.size()) {
        const std::uint8_t c = s[i];
        // A command cut off at the end of the stream fails its need() test and ends up in the last
        // branch as an unexpected byte.
        if (c == 0x77 && need(3)) {
            parsed.rowBytes.push_back(static_cast<std::uint16_t>(s[i + 1] | (s[i + 2] << 8)));
            i += 3;
        } else if (c == 0x49 && need(2)) {
            parsed.bitDepths.push_back(s[i + 1]);
            i += 2;
        } else if (c == 0x46 && need(3)) {
            // Low byte first: C0 3A gives 0x3AC0, a feed of 15040.
            const auto feed = static_cast<std::uint16_t>(s[i + 1] | (s[i + 2] << 8));
            if (feed > 32767) return fail("feed above 32767");
            parsed.feeds.push_back(feed);
            parsed.nPaperPos += feed;
            i += 3;
        } else if (c == 0x69) {
            // need(10) comes first so that the indexing stays in range. The count in the last four
            // bytes is little-endian: 7E 01 00 00 is 382.
            if (!need(10) || s[i + 1] != 0xE1 || s[i + 2] != 0x72 || s[i + 3] != 0 ||
                s[i + 4] != 0 || s[i + 5] != 0x4C)
                return fail("bad block header");
            const std::uint32_t n = static_cast<std::uint32_t>(s[i + 6]) |
                                    (static_cast<std::uint32_t>(s[i + 7]) << 8) |
                                    (static_cast<std::uint32_t>(s[i + 8]) << 16) |
                                    (static_cast<std::uint32_t>(s[i + 9]) << 24);
            i += 10;
            if (!need(n)) return fail("block shorter than its L count");
            parsed.blocks.push_back(StreamBlock{
                parsed.nPaperPos, Bytes(s.begin() + static_cast<std::ptrdiff_t>(i),
                                        s.begin() + static_cast<std::ptrdiff_t>(i + n))});
            i += n;
        } else {
            return fail("unexpected byte " + std::to_string(c));
        }
    }
    return parsed;
}

std::vector<Bytes> DecodeBlockRows(const Bytes& content, std::size_t rowBytes, std::string* error) {
    std::vector<Bytes> rows;
    std::size_t i = 0;
    Bytes row(rowBytes);
    while (i < content.size()) {
        const BlockEntry entry = DecodeBlockEntry(std::span<const std::uint8_t>(content).subspan(i),
                                                  std::span<std::uint8_t>(row));
        if (entry.status != RowDecodeStatus::kOk) {
            *error = std::string(RowDecodeStatusName(entry.status)) + " at content offset " +
                     std::to_string(i);
            return rows;
        }
        // The row is copied, so one buffer serves every entry. An empty vector keeps a blank row's
        // place, so indexes still give ink and height.
        rows.push_back(entry.bBlank ? Bytes() : row);
        i += entry.nConsumed;
    }
    return rows;
}

std::string Hex(const Bytes& bytes) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

Bytes FromHex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Takes two digits per byte; std::stoi throws if the pair does not start with a number.
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

}  // namespace qn::test
