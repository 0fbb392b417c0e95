// Shared pieces of the raster-output tests: a hand-built engine context with
// line stores and band areas of their real sizes, and a parser of the raster
// command stream. What the engine sends is seen through test::OutputCapture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/output/LineOutput.h"
#include "engine/output/RasterMethodTable.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "tests/support/OutputCapture.h"

namespace qn::test {

using Bytes = std::vector<std::uint8_t>;

// An engine context set up by hand as job setup and the band pipeline would:
// each line store a separate allocation of its real size (so that a sanitizer
// sees any write past it), band areas of their real sizes.
class TestEngine {
  public:
    TestEngine(std::uint16_t wPrintMode, std::uint8_t nRasterMethod, int nWidth);

    EngineContext ctx{};
    BandInfo band{};
    std::vector<Bytes> stores;
    Bytes bandLine = Bytes(kBandLineSize);
    Bytes work = Bytes(kBandWorkSize);
    Bytes work2 = Bytes(kBandWorkSize);
    Bytes pageBuffer;

    // One plane row of output line `line` of the halftone area.
    std::uint8_t* PlaneRow(int line, int ink);
    // One chunk as the band pipeline sends it.
    void Chunk(int nLines, int nInk);
    // The page-end call.
    void PageEnd();
    // Resets the raster output for a new page, as the first band does.
    void StartPage();
    // Starts page buffering with the given tail start.
    void EnableHoldBack(std::uint32_t nTailStart);
    // The first store size in use.
    std::size_t StoreSize() const;
};

// One raster block of the stream.
struct StreamBlock {
    std::uint32_t nPaperPos;  // paper position after the feed that precedes it
    Bytes content;            // the bytes counted by "L"
};

struct ParsedStream {
    bool bOk = true;
    std::string error;
    std::vector<std::uint16_t> rowBytes;  // "w" values
    std::vector<std::uint8_t> bitDepths;  // "I" values
    std::vector<std::uint16_t> feeds;     // every "F" value in order
    std::vector<StreamBlock> blocks;
    std::uint32_t nPaperPos = 0;  // total feed
};

// Parses a stream of "w", "I", "F" and blocks; anything else is an error.
ParsedStream ParseRasterStream(const Bytes& stream);

// The rows of a block, decoded strictly; a "Z" gives an empty row. Sets
// `error` and returns what was read when the content is faulty.
std::vector<Bytes> DecodeBlockRows(const Bytes& content, std::size_t rowBytes, std::string* error);

std::string Hex(const Bytes& bytes);
Bytes FromHex(const std::string& text);

}  // namespace qn::test
