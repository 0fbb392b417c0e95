// Turns one parsed page back into its ink planes: derives the print mode and
// raster method from the page setup, replays the row routers' bookkeeping of
// that pass layout and puts every decoded ink row at its line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/output/RasterMethodTable.h"
#include "tools/inkview/InkStream.h"

namespace qn::inkview {

inline constexpr int kInks = 4;  // planes C, M, Y, K
// The ink amount of a whole cell of the page's grid.
inline constexpr int kFullCellAmount = 1023;
inline constexpr const char* kInkNames[kInks] = {"C", "M", "Y", "K"};

struct DecodeOptions {
    bool bUnmirror = false;  // undo mirror printing (rows are sent right to left)
    int nRasterMethod = -1;  // raster-method key to use instead of the one derived
    int nPrintMode = -1;     // print-mode code to use instead of the one derived
};

// The pass layout a page was decoded with, and how it was told.
struct PageLayout {
    std::uint16_t wPrintMode = 0;
    std::uint8_t nRasterMethod = 0;
    const RasterMethod* pRow = nullptr;
    int nTableRow = 0;          // 1-based row of the raster-method table
    bool bRowMatched = false;   // false: no row has the keys, row 1 is used
    bool bFourInks = true;      // false: black only
    bool bTwoBits = false;      // two bits (dot levels 0..3) per pixel
    bool bFinalBlocks = false;  // page end shifts the last blocks (envelope methods)
    int nSubPasses = 1;         // passes per output line (2 in class 0x600, 5 in 0x700)
    std::string sMethodNote;    // how the raster method was derived
    // Ink amount each dot level (small, medium, large) takes away, of 1023
    // for a full cell of the page's grid: the halftoner's own amounts for
    // the print mode, media and paper of the page setup. A dot of one-bit
    // pages (ordered dither, or diffusion with one level) is a full cell.
    std::array<int, 3> aDotAmounts{kFullCellAmount, kFullCellAmount, kFullCellAmount};
};

// The dots of one page, ink rows exactly as the routers took them (or as
// printed, for mirror printing without bUnmirror).
struct PageImage {
    int nRowBytes = 0;
    int nBitsPerPixel = 1;
    int nLines = 0;
    std::array<std::vector<std::uint8_t>, kInks> aPlane;  // nLines x nRowBytes each

    int Width() const { return nRowBytes * 8 / nBitsPerPixel; }
    const std::uint8_t* Row(int ink, int line) const {
        return aPlane[static_cast<std::size_t>(ink)].data() +
               static_cast<std::size_t>(line) * static_cast<std::size_t>(nRowBytes);
    }
    // Dot level (0 none, 1 small, 2 medium, 3 large; 1-bit modes give 0 or 1).
    int Level(int ink, int line, int x) const {
        const std::uint8_t b = Row(ink, line)[x * nBitsPerPixel / 8];
        if (nBitsPerPixel == 2) return (b >> (6 - 2 * (x % 4))) & 3;
        return (b >> (7 - x % 8)) & 1;
    }
};

// What the sub-pass masks of classes 0x600 and 0x700 say about mirror
// printing (other classes give no evidence).
enum class MirrorEvidence { kNone, kAsSent, kMirrored };

struct PageStats {
    int nSteps = 0;
    int nBlocks = 0;
    std::uint64_t nFeed = 0;     // paper fed, 1/24000 inch
    int nRoutedCalls = 0;        // router calls the page's rows fill (bound for the last step)
    std::uint64_t nInkRows = 0;  // row records placed
    std::array<std::array<std::uint64_t, 4>, kInks> aDots{};  // [ink][level], level 0 unused
    std::uint64_t nMaskStrays = 0;  // dots a sub-pass row, as sent, holds outside its pixel mask
    std::uint64_t nMaskStraysMirrored = 0;  // the same, reading the rows right to left
    MirrorEvidence eMirror = MirrorEvidence::kNone;
    // Head position check: line position less paper position and nozzle
    // offset, for colour [0] and black [1] rows; constant on a sound page.
    std::array<bool, 2> aHeadOffsetKnown{};
    std::array<std::int64_t, 2> aHeadOffset{};
    std::uint64_t nHeadMisplaced = 0;
    std::string sFirstMisplaced;
};

struct DecodedPage {
    int nNumber = 0;
    PageLayout layout;
    PageImage image;
    PageStats stats;
    // The sub-pass that prints each pixel of a stored row (classes 0x600 and
    // 0x700, whose passes share a line; empty for the others).
    std::vector<std::uint8_t> aPixelSubPass;
    std::vector<std::string> aWarnings;  // faults that do not stop decoding
    std::vector<std::string> aNotes;     // facts found on the way
    // A cancel ended the page between two of its commands: every step sent
    // is a step of the layout, and the page end never came.
    bool bCut = false;
};

// Picks the print mode and raster method of a page from its setup (and its
// page end, where the setup leaves two methods open).
StreamError DerivePageLayout(const Page& page, const DecodeOptions& options, PageLayout& layout);

// Decodes every row record of the page and places it. A page that ends
// the job with a plain form feed is decoded as a whole page and, where its
// last steps are no page end, as a page a cancel cut short (out.bCut).
StreamError DecodePage(std::span<const std::uint8_t> stream, const Page& page,
                       const DecodeOptions& options, DecodedPage& out);
// The same with the stream's bytes from offset nBase on: `held` holds at
// least the page's own bytes.
StreamError DecodePage(std::span<const std::uint8_t> held, std::size_t nBase, const Page& page,
                       const DecodeOptions& options, DecodedPage& out);

}  // namespace qn::inkview
