// The simulated print: every dot a patch of ink on the page, centred where
// the head puts it. By default a dot covers the share of its cell (the page's
// dot pitch by its line pitch) that its ink amount is of a full cell, so that
// over an area the print is as dark as the amounts the halftoner spent there;
// with diameters given, every dot is a disc of its size. The page is sampled
// on a fine square grid; a sample is inked when it lies in any dot of that
// ink, so overlapping dots count once, and a picture pixel takes the share
// of its samples that are inked. Inks mix per sample as ideal filters: red is
// absorbed where cyan or black lies, green under magenta or black, blue
// under yellow or black.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

// Positions on the page are counted in the paper feed's unit.
inline constexpr int kUnitsPerInch = 24000;
inline constexpr double kMicronsPerUnit = 25400.0 / kUnitsPerInch;

// Diameters of the small, medium and large dot in micrometres. Pages of one
// bit per pixel have only one dot size, the large one.
struct DotSizes {
    std::array<double, 3> aMicrons{};

    double ForLevel(int level, bool bTwoBits) const {
        return bTwoBits ? aMicrons[static_cast<std::size_t>(level - 1)] : aMicrons[2];
    }
};

// Where the dots of a page sit, in 1/24000 inch.
struct DotGeometry {
    int nDotPitch = 40;         // between dots across a line
    int nLinePitch = 40;        // between output lines
    int nSubPasses = 1;         // passes that share a line (classes 0x600 and 0x700)
    int nSubPassStep = 0;       // paper moved between the sub-passes of a line
    std::vector<int> aSubPass;  // sub-pass of every pixel of a stored row (empty: all 0)

    // Dots are this many times as tall as they are wide. Where the lines
    // are further apart than the dots across (the draft classes print 150
    // or 300 lines per inch with 600 dots per inch across), the halftoner
    // inks each line as if its dots were as tall as the line pitch, and the
    // picture draws them so: stretched to ellipses of the line's shape.
    double Stretch() const {
        return nLinePitch > nDotPitch ? static_cast<double>(nLinePitch) / nDotPitch : 1.0;
    }

    // Whole picture pixels per line when the picture is to be true to shape
    // (lines further apart than the dots are drawn as several pixel rows);
    // 0 when the line pitch is not a whole number of dot pitches.
    int SquareRepeat() const { return nLinePitch % nDotPitch == 0 ? nLinePitch / nDotPitch : 0; }
};

DotGeometry GeometryOf(const DecodedPage& page);

// Where the page's printable area lies on its sheet, 1/24000 inch: the
// sheet of the page setup's paper (a user size: its width, and the height
// of the page with its margins), the area's top left corner at the margins
// of "S". A borderless page's margins are 106 dots less than the paper's,
// so its print reaches past the sheet's edges.
struct SheetPlacement {
    int nWidth = 0;
    int nHeight = 0;
    int nLeft = 0;
    int nTop = 0;
    int nPrintWidth = 0;  // the page's rows and lines
    int nPrintHeight = 0;
    bool bBorderless = false;
    // The edges the print runs past: left, top, right, bottom.
    std::array<bool, 4> aRunsOff{};
};
SheetPlacement SheetOf(const Page& page, const DecodedPage& decoded);

// Parses "S,M,L" (micrometres, each above 0 and up to kMaxDotMicrons, not
// shrinking from small to large); an error text, empty on success.
inline constexpr double kMaxDotMicrons = 400.0;
std::string ParseDotSizes(std::string_view text, DotSizes& sizes);

// What the simulated print draws for a dot of each level.
struct DotShapes {
    // Diameters (--dot-sizes): every dot a disc of its size (an ellipse as
    // tall as a line is high where lines are further apart than dots).
    bool bDiameters = false;
    DotSizes sizes;
    // Otherwise ink amounts of the levels 1 to 3, of kFullCellAmount: a dot
    // is a disc of the cell's proportions, clipped to its cell, with that
    // share of the cell's area; a dot of more than a full cell fills a
    // square larger than its cell, of its area.
    std::array<int, 3> aAmounts{kFullCellAmount, kFullCellAmount, kFullCellAmount};
};

// The page's own dots: the amounts of its print mode's dot levels.
DotShapes InkAmountShapes(const DecodedPage& page);
DotShapes DiameterShapes(const DotSizes& sizes);

// Covered samples of one row of picture pixels.
struct CoverageRow {
    std::array<std::vector<std::uint32_t>, 3> aChannel;  // red, green, blue absorbed
    std::array<std::vector<std::uint32_t>, 4> aInk;      // C, M, Y, K each alone (if asked for)
};

// Streams the picture of a page row by row, top to bottom. A picture pixel
// is nPixelWidth x nPixelHeight units of paper.
class DotRaster {
  public:
    DotRaster(const PageImage& image, const DotGeometry& geometry, const DotShapes& shapes,
              int nPixelWidth, int nPixelHeight, bool bInkCounts = false);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // Samples in one picture pixel, and on the paper per unit squared.
    std::uint32_t SamplesPerPixel() const {
        return static_cast<std::uint32_t>(m_nPixelSamplesX * m_nPixelSamplesY);
    }
    double SampleArea() const;  // square micrometres
    // Samples a dot of one level covers (the stamps keep its area).
    int StampSamples(int level) const;

    // Fills `row` for the next picture row (Width() entries per vector).
    void NextRow(CoverageRow& row);

    // Makes picture row y the next one, so that a page can be drawn in
    // bands side by side, each by a raster of its own.
    void SeekRow(int y);

  private:
    struct Span {
        int nRow;  // sample row, relative to the dot's anchor
        int nFirst;
        int nLast;  // sample columns, relative, inclusive
        int nSlot;  // the row counted from the first one a line's dots reach
    };
    using Stamp = std::vector<Span>;
    static constexpr int kPlanes = 7;  // red, green, blue absorbed; C, M, Y, K

    void BuildStamps(const DotGeometry& geometry, const DotShapes& shapes);
    void StampLine(int line);
    void ClearRowsUpTo(std::int64_t lastRow);
    std::uint64_t* SampleRow(int ink, std::int64_t row);
    void AccumulateRow(std::int64_t row);
    void FlushCounts(CoverageRow& out);

    const PageImage& m_image;
    bool m_bTwoBits = false;
    bool m_bInkCounts = false;
    int m_nSample = 5;  // sample pitch, in half units
    int m_nWidth = 0, m_nHeight = 0;
    int m_nPixelSamplesX = 0, m_nPixelSamplesY = 0;
    int m_nLineSamples = 0;   // sample rows from one line to the next
    int m_nDotSamples = 0;    // sample columns from one dot to the next
    int m_nAnchorColumn = 0;  // sample column of the first dot's anchor
    std::int64_t m_nSampleRows = 0;
    int m_nWords = 0;  // 64-bit words of one sample row
    std::vector<int> m_aSubPass;
    std::vector<int> m_aAnchorRow;                // per sub-pass: sample row of line 0's anchor
    std::array<std::vector<Stamp>, 3> m_aStamps;  // per dot size, per sub-pass
    int m_nReachUp = 0, m_nReachDown = 0;  // sample rows a line's dots reach from its anchor row
    int m_nRing = 0;                       // sample rows kept
    std::array<std::vector<std::uint64_t>, 4> m_aRing;
    std::vector<std::uint64_t*> m_aSlotRows;  // the sample rows of the line being stamped
    int m_nNextLine = 0;
    std::int64_t m_nClearedEnd = 0;  // sample rows below this one are cleared or in use
    std::int64_t m_nFloor = 0;       // sample rows below this one are not drawn any more
    int m_nNextRow = 0;
    // Per plane and word, covered samples per byte lane summed over the
    // sample rows since the last flush (at most 31 rows, so no lane overflows).
    std::array<std::vector<std::uint64_t>, kPlanes> m_aLanes;
    std::array<bool, kPlanes> m_aLanesUsed{};
    int m_nLaneRows = 0;
};

}  // namespace qn::inkview
