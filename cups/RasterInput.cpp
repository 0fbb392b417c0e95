// The job's CUPS raster stream, read with waits that let SIGTERM in, optionally copied to a spool
// file.
#include "cups/RasterInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cups/Termination.h"

namespace qn::rastertoqx {

RasterInput::RasterInput(int fd, int nSpoolFd) : fd_(fd), nSpoolFd_(nSpoolFd) {}

RasterInput::~RasterInput() {
    if (pRaster_ != nullptr) cupsRasterClose(pRaster_);
}

bool RasterInput::Open() {
    pRaster_ = cupsRasterOpenIO(&RasterInput::ReadCallback, this, CUPS_RASTER_READ);
    return pRaster_ != nullptr;
}

bool RasterInput::ReadHeader(cups_page_header2_t* header) {
    return pRaster_ != nullptr && cupsRasterReadHeader2(pRaster_, header) != 0;
}

bool RasterInput::ReadLine(std::uint8_t* pLine, unsigned nBytes) {
    return pRaster_ != nullptr && cupsRasterReadPixels(pRaster_, pLine, nBytes) == nBytes;
}

ssize_t RasterInput::ReadCallback(void* ctx, unsigned char* buffer, std::size_t length) {
    return static_cast<RasterInput*>(ctx)->Read(buffer, length);
}

// Waits until input or a cancel arrives; -1 ends the raster library's read.
ssize_t RasterInput::Read(unsigned char* buffer, std::size_t length) {
    if (bCancelled_ || !sFailure_.empty()) return -1;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminationFd(), POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (TerminationRequested()) {
            bCancelled_ = true;
            return -1;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            sFailure_ = std::string("waiting for raster data failed: ") + std::strerror(errno);
            return -1;
        }
        const ssize_t n = read(fd_, buffer, length);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            sFailure_ = std::string("reading the raster data failed: ") + std::strerror(errno);
            return -1;
        }
        nBytesRead_ += static_cast<std::uint64_t>(n);
        for (ssize_t done = 0; nSpoolFd_ >= 0 && done < n;) {
            const ssize_t w = write(nSpoolFd_, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                sFailure_ = std::string("keeping the job for collated copies failed: ") +
                            std::strerror(w < 0 ? errno : ENOSPC);
                return -1;
            }
            done += w;
        }
        return n;
    }
}

}  // namespace qn::rastertoqx
