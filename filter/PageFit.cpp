// Laying a page of its declared size on the printable area and reading its raster band by band.
#include "filter/PageFit.h"

#include <algorithm>
#include <cstring>

#include "engine/setup/JobInfo.h"
#include "engine/setup/PrintSettings.h"
#include "family/FamilyLookups.h"
#include "filter/InputStream.h"

namespace qn {

namespace {

constexpr std::uint8_t kWhite = 0xFF;

// Within 0.5 %: renderers round the sheet's size each their own way. (The
// declared size may be anything up to what a page can count in bytes.)
bool NearSize(std::int64_t value, int nSheet) {
    return nSheet > 0 && std::abs(value - nSheet) <= nSheet / 200;
}

std::int64_t PointsToDots(int nPoints, int nDpi) {
    return static_cast<std::int64_t>(nPoints) * nDpi / 72;
}

}  // namespace

int ResolutionDpi(int nResolution) {
    return family::PageDpiOfInner(nResolution);
}

SheetSize PaperSheetSize(const char* pszPaper, int nResolution) {
    if (pszPaper == nullptr) return {};
    const int dpi = ResolutionDpi(nResolution);
    for (const PaperSizeRow& row : PaperSizeTable) {
        if (std::strcmp(row.pszName, pszPaper) == 0)
            return {row.wWidth120 * dpi / 120, row.wHeight120 * dpi / 120};
    }
    return {};
}

PageFit FitPage(const PpmHeader& header, const JobInfo* job, const char* pszPaper) {
    PageFit fit;
    fit.nPageWidth = header.nWidth;
    fit.nPageHeight = header.nHeight;
    fit.nWidth = job->nImageWidth;
    fit.nHeight = job->nImageHeight;
    if (fit.nPageWidth == fit.nWidth && fit.nPageHeight == fit.nHeight) return fit;

    const SheetSize sheet = PaperSheetSize(pszPaper, job->nResolution);
    if (NearSize(fit.nPageWidth, sheet.nWidth) && NearSize(fit.nPageHeight, sheet.nHeight)) {
        // The printable area starts at the job's margins from the sheet's
        // top and left edges; mirrored, the sheet's right edge is printed
        // first, so the left margin counts from the page's right edge.
        const int dpi = ResolutionDpi(job->nResolution);
        const std::int64_t left = PointsToDots(job->nMarginLeftPt, dpi);
        fit.eKind = PageFitKind::kWholeSheet;
        fit.nOffsetY = PointsToDots(job->nMarginTopPt, dpi);
        fit.nOffsetX = job->nMirror == 1 ? fit.nPageWidth - left - fit.nWidth : left;
        return fit;
    }
    fit.eKind = PageFitKind::kCentred;
    fit.nOffsetX = (fit.nPageWidth - fit.nWidth) / 2;
    fit.nOffsetY = (fit.nPageHeight - fit.nHeight) / 2;
    return fit;
}

void PageRasterReader::Start(InputStream* stream, const PageFit& fit) {
    stream_ = stream;
    fit_ = fit;
    nLineBytes_ = fit.nPageWidth * 3;
    nConsumed_ = 0;
    nOutputLine_ = 0;
    bEnded_ = false;
}

bool PageRasterReader::Take(std::uint8_t* pDest, std::uint64_t n) {
    if (bEnded_ || n == 0) return !bEnded_;
    const std::uint64_t got = pDest != nullptr
                                  ? ReadInputBytes(stream_, pDest, static_cast<std::size_t>(n))
                                  : SkipInputBytes(stream_, n);
    nConsumed_ += got;
    if (got < n) bEnded_ = true;
    return !bEnded_;
}

// One line of the printable area from line nPageLine of the page: the
// page's columns that fall on it, the rest white.
void PageRasterReader::ReadPageLine(std::uint8_t* pLine, std::int64_t nPageLine) {
    const std::uint64_t lineStart = static_cast<std::uint64_t>(nPageLine * nLineBytes_);
    if (nConsumed_ < lineStart && !Take(nullptr, lineStart - nConsumed_)) return;
    const std::int64_t first = std::max<std::int64_t>(0, -fit_.nOffsetX);
    const std::int64_t end = std::min<std::int64_t>(fit_.nWidth, fit_.nPageWidth - fit_.nOffsetX);
    if (end <= first) {
        Take(nullptr, static_cast<std::uint64_t>(nLineBytes_));
        return;
    }
    const std::int64_t before = first + fit_.nOffsetX;  // page columns left of the area
    const std::int64_t after = fit_.nPageWidth - (end + fit_.nOffsetX);
    if (!Take(nullptr, static_cast<std::uint64_t>(before * 3))) return;
    if (!Take(pLine + first * 3, static_cast<std::uint64_t>((end - first) * 3))) return;
    Take(nullptr, static_cast<std::uint64_t>(after * 3));
}

void PageRasterReader::ReadLines(std::uint8_t* pDest, int nLines) {
    const std::size_t areaLine = static_cast<std::size_t>(fit_.nWidth) * 3;
    const std::size_t size = areaLine * static_cast<std::size_t>(nLines);
    if (fit_.eKind == PageFitKind::kExact) {
        // The page is the printable area: one read for the whole band.
        const std::size_t got = bEnded_ ? 0 : ReadInputBytes(stream_, pDest, size);
        nConsumed_ += got;
        if (got < size) {
            bEnded_ = true;
            std::memset(pDest + got, kWhite, size - got);
        }
        nOutputLine_ += nLines;
        return;
    }
    std::memset(pDest, kWhite, size);
    for (int i = 0; i < nLines; ++i, ++nOutputLine_) {
        const std::int64_t pageLine = nOutputLine_ + fit_.nOffsetY;
        if (pageLine < 0 || pageLine >= fit_.nPageHeight || bEnded_) continue;
        ReadPageLine(pDest + areaLine * static_cast<std::size_t>(i), pageLine);
    }
}

void PageRasterReader::PassLines(int nLines) {
    Take(nullptr, static_cast<std::uint64_t>(fit_.nWidth) * 3 * static_cast<std::uint64_t>(nLines));
    nOutputLine_ += nLines;
}

void PageRasterReader::Finish() {
    const auto pageBytes = static_cast<std::uint64_t>(nLineBytes_ * fit_.nPageHeight);
    if (nConsumed_ < pageBytes) Take(nullptr, pageBytes - nConsumed_);
}

std::int64_t PageRasterReader::LinesArrived() const {
    return nLineBytes_ > 0 ? static_cast<std::int64_t>(nConsumed_) / nLineBytes_ : 0;
}

}  // namespace qn
