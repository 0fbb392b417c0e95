// Where a page of CUPS raster lands on the printable area of the chosen
// paper, and the conversion of its lines into the engine's RGB lines of
// exactly the printable width. Nothing is scaled to fit: a raster larger
// than the printable area (a whole sheet, say) is cropped by the margins, a
// smaller one is padded with white, and on a borderless paper the raster's
// edges are carried out into the bleed around the sheet. A raster rendered
// at two or four times the print resolution (or a half or a quarter of it)
// is brought to it first: blocks of pixels averaged, or pixels repeated.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qn::rastertoqx {

// The chosen paper as the engine prints it.
struct PrintableArea {
    int nWidth600 = 0;    // printable width, 600-dpi dots
    int nHeight600 = 0;   // printable height, 600-dpi dots
    double fLeft = 0;     // left edge of the printable area, points from the sheet's left edge
    double fTop = 0;      // top edge, points from the sheet's top edge (both negative for a
                          // bleed around the sheet)
    bool bBleed = false;  // borderless: the printable area is the sheet with its bleed
};

// Pixel formats the filter takes: 8 bits per colour, chunky.
enum class PixelFormat { kGray, kInvertedGray, kRgb };

struct PagePlacement {
    int nWidth = 0;         // printable area at the print resolution, pixels per line
    int nHeight = 0;        // lines
    int nOffsetX = 0;       // printable column of the raster's first pixel
    int nOffsetY = 0;       // printable line of the raster's first line
    int nSourceWidth = 0;   // the raster at the print resolution: pixels per line
    int nSourceHeight = 0;  // lines
    int nReduce = 1;        // raster pixels per printed pixel, across and down (a finer raster)
    int nEnlarge = 1;       // printed pixels per raster pixel (a coarser raster)
    bool bBleed = false;    // uncovered pixels take the colour of the raster's nearest edge
    PixelFormat eFormat = PixelFormat::kRgb;
};

// Print resolution of the engine's resolution classes (inner number of
// RResolution): 150 dpi for 0, 300 for 1, 600 for the rest; the printable
// size is the 600-dpi size divided by 4 and 2 (truncating) likewise.
int ResolutionDpi(int nResolutionInner);
int ScaleTo(int nDots600, int nResolutionInner);

// Checks a page header against the job (8-bit gray or RGB, chunky, at the
// print resolution or twice or four times finer or coarser, of a sane size)
// and places it. False with a reason a user can act on.
bool PlacePage(const cups_page_header2_t& header, const PrintableArea& area, int nResolutionInner,
               PagePlacement* placement, std::string* reason);

// The raster's lines at the print resolution, made from the raster lines
// that `read(line)` reads (cupsBytesPerLine bytes; false when there are no
// more).
class PrintLines {
  public:
    PrintLines(const cups_page_header2_t& header, const PagePlacement& placement);
    template <typename ReadLine>
    bool Next(ReadLine&& read) {
        if (nRepeat_ > 0) {
            --nRepeat_;
            return true;
        }
        if (placement_.nReduce == 1 && placement_.nEnlarge == 1) return read(aLine_.data());
        for (int i = 0; i < placement_.nReduce; ++i) {
            if (!read(aRaw_.data())) return false;
            Accumulate(i == 0);
        }
        Finish();
        return true;
    }
    const std::uint8_t* Line() const { return aLine_.data(); }

  private:
    void Accumulate(bool bFirst);
    void Finish();

    const PagePlacement& placement_;
    std::size_t nPixelBytes_;
    std::vector<std::uint8_t> aRaw_;   // one raster line
    std::vector<std::uint32_t> aSum_;  // the block sums of a finer raster
    std::vector<std::uint8_t> aLine_;  // the line at the print resolution
    int nRepeat_ = 0;                  // uses of aLine_ still to come (a coarser raster)
};

// One printable line: white, with the part of a line at the print
// resolution (null: a line outside the raster) that falls inside the
// printable width; with a bleed, the raster's edge pixels fill the rest.
void ComposeLine(const PagePlacement& placement, const std::uint8_t* pSource,
                 std::uint8_t* pRgbLine);

}  // namespace qn::rastertoqx
