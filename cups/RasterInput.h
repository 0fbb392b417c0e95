// The job's raster stream, read through the CUPS raster library with a read
// function of our own: it waits for input and for SIGTERM at the same time,
// and can copy every byte it reads to a spool file (collated copies read
// the job again from there).
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>

namespace qn::rastertoqx {

class RasterInput {
  public:
    // Reads from `fd`; with nSpoolFd >= 0 every byte read is also written there.
    RasterInput(int fd, int nSpoolFd);
    ~RasterInput();
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;

    // Reads the stream's synchronisation word. False: no raster stream (see
    // BytesRead for an empty one), cancelled, or a read error.
    bool Open();
    bool ReadHeader(cups_page_header2_t* header);
    bool ReadLine(std::uint8_t* pLine, unsigned nBytes);

    bool Cancelled() const { return bCancelled_; }
    // A read or spool error: what went wrong, or empty.
    const std::string& Failure() const { return sFailure_; }
    std::uint64_t BytesRead() const { return nBytesRead_; }

  private:
    static ssize_t ReadCallback(void* ctx, unsigned char* buffer, std::size_t length);
    ssize_t Read(unsigned char* buffer, std::size_t length);

    int fd_;
    int nSpoolFd_;
    cups_raster_t* pRaster_ = nullptr;
    bool bCancelled_ = false;
    std::string sFailure_;
    std::uint64_t nBytesRead_ = 0;
};

}  // namespace qn::rastertoqx
