// How a page of the size its header declares is laid on the printable area,
// and reading its raster through that placement: band by band, skipping
// what lies outside, so that the stream stays in step whatever the page's
// size and never more than one band of the printable width is held.
#pragma once

#include <cstdint>

#include "filter/PpmReader.h"

namespace qn {

struct InputStream;
struct JobInfo;

enum class PageFitKind {
    kExact,       // the printable size: read as it comes
    kWholeSheet,  // the whole sheet, within 0.5 %: cropped by the job's margins
    kCentred,     // any other size: centred, cropped or padded with white
};

struct PageFit {
    PageFitKind eKind = PageFitKind::kExact;
    std::int64_t nPageWidth = 0;  // as the header declares
    std::int64_t nPageHeight = 0;
    int nWidth = 0;  // the printable area
    int nHeight = 0;
    // Page column and line that land on the printable area's first dot
    // (negative: white comes first).
    std::int64_t nOffsetX = 0;
    std::int64_t nOffsetY = 0;
};

// Dots per inch of the job's RResolution inner number.
int ResolutionDpi(int nResolution);

// The sheet of paper `pszPaper` in dots at the job's resolution, from the
// printer's paper table; 0 x 0 when the paper is not in it.
struct SheetSize {
    int nWidth = 0;
    int nHeight = 0;
};
SheetSize PaperSheetSize(const char* pszPaper, int nResolution);

// Where a page of the declared size goes on the job's printable area.
PageFit FitPage(const PpmHeader& header, const JobInfo* job, const char* pszPaper);

// Reads one page's raster through its fit.
class PageRasterReader {
  public:
    void Start(InputStream* stream, const PageFit& fit);

    // The next nLines lines of the printable area, nLines x width x 3 bytes
    // at pDest; white where the page has nothing and once the input ended.
    void ReadLines(std::uint8_t* pDest, int nLines);

    // Passes the next nLines lines of a page that needs no placement without
    // reading them (they are read from the file later).
    void PassLines(int nLines);

    // Reads past what is left of the page.
    void Finish();

    const PageFit& Fit() const { return fit_; }
    bool Cut() const { return bEnded_; }  // the input ended inside the page
    std::int64_t LinesArrived() const;    // whole lines of the page that came

  private:
    // Takes the next n bytes of the page into pDest, or past them when pDest
    // is null; false once the input has ended.
    bool Take(std::uint8_t* pDest, std::uint64_t n);
    void ReadPageLine(std::uint8_t* pLine, std::int64_t nPageLine);

    InputStream* stream_ = nullptr;
    PageFit fit_;
    std::int64_t nLineBytes_ = 0;   // of the page
    std::uint64_t nConsumed_ = 0;   // bytes of the page read or passed
    std::int64_t nOutputLine_ = 0;  // next line of the printable area
    bool bEnded_ = false;
};

}  // namespace qn
