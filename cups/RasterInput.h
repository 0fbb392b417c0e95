// The job's CUPS raster stream, read by the filter itself: it waits for input
// and for SIGTERM at the same time, can copy every byte it reads to a spool
// file (collated copies read the job again from there), and knows where
// each page ends, so that it can say what is wrong with a page header and
// what follows the last page.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cups/RasterFormat.h"

namespace qn::rastertoqx {

class RasterInput {
  public:
    // Reads from `fd`; with nSpoolFd >= 0 every byte read is also written there.
    RasterInput(int fd, int nSpoolFd);
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;

    enum class Start {
        kRaster,       // a CUPS raster stream of a version the filter reads
        kEmpty,        // no byte at all
        kNotRaster,    // the first bytes are no synchronisation word
        kAppleRaster,  // Apple's raster format, which the filter does not read
        kStopped,      // cancelled, or reading failed (see Failure)
    };
    Start Open();

    enum class Header {
        kPage,     // a header whose lines can be read
        kEnd,      // the stream ended where a header would start
        kCut,      // the stream ended inside the header
        kInvalid,  // a whole header with a field that makes it unreadable
        kStopped,  // cancelled, or reading failed
    };
    // The next page header (lines of the page before it that were not read
    // are skipped). With kInvalid, *fault names the field.
    Header ReadHeader(cups_page_header2_t* header, std::string* fault);

    // The next line of the page, cupsBytesPerLine bytes. False at the end of
    // the page's data or of the stream, or when stopped.
    bool ReadLine(std::uint8_t* pLine);

    // Reads the stream to its end (the renderer before the filter finishes
    // its work and its messages); false when stopped first.
    bool SkipRest();

    bool Cancelled() const { return bCancelled_; }
    // A read or spool error: what went wrong, or empty.
    const std::string& Failure() const { return sFailure_; }
    std::uint64_t BytesRead() const { return nBytesRead_; }
    // Where the last header that was asked for starts in the stream.
    std::uint64_t HeaderOffset() const { return nHeaderOffset_; }

  private:
    bool ReadExact(std::uint8_t* p, std::size_t n);
    bool Fill();
    bool SkipLines();
    std::uint64_t Consumed() const { return nBytesRead_ - (nEnd_ - nPos_); }

    int fd_;
    int nSpoolFd_;
    RasterFormat format_;
    cups_page_header2_t header_{};
    std::vector<std::uint8_t> aBuffer_;
    std::size_t nPos_ = 0;
    std::size_t nEnd_ = 0;
    bool bEof_ = false;
    std::vector<std::uint8_t> aLine_;  // the decoded line that repeats
    std::uint64_t nLinesLeft_ = 0;
    unsigned nRepeats_ = 0;
    bool bCancelled_ = false;
    std::string sFailure_;
    std::uint64_t nBytesRead_ = 0;
    std::uint64_t nHeaderOffset_ = 0;
};

}  // namespace qn::rastertoqx
