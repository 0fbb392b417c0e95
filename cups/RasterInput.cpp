// The raster stream read from a descriptor: buffering, the cancel watch, the spool copy.
#include "cups/RasterInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cups/Termination.h"

namespace qn::rastertoqx {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// Lines the stream holds for a page: one per colour and line when planar.
std::uint64_t LinesOf(const cups_page_header2_t& h) {
    const std::uint64_t colours = h.cupsNumColors != 0 ? h.cupsNumColors : 1;
    return h.cupsColorOrder == CUPS_ORDER_PLANAR ? h.cupsHeight * colours : h.cupsHeight;
}

}  // namespace

RasterInput::RasterInput(int fd, int nSpoolFd)
    : fd_(fd), nSpoolFd_(nSpoolFd), aBuffer_(kBufferSize) {}

RasterInput::Start RasterInput::Open() {
    std::uint8_t sync[4];
    if (!ReadExact(sync, sizeof sync)) {
        if (bCancelled_ || !sFailure_.empty()) return Start::kStopped;
        return nBytesRead_ == 0 ? Start::kEmpty : Start::kNotRaster;
    }
    switch (ParseSyncWord(sync, &format_)) {
        case SyncWord::kRaster:
            return Start::kRaster;
        case SyncWord::kAppleRaster:
            return Start::kAppleRaster;
        default:
            return Start::kNotRaster;
    }
}

RasterInput::Header RasterInput::ReadHeader(cups_page_header2_t* header, std::string* fault) {
    if (!SkipLines()) return Header::kStopped;
    nHeaderOffset_ = Consumed();
    std::uint8_t bytes[sizeof(cups_page_header2_t)];
    if (!ReadExact(bytes, format_.nHeaderSize)) {
        if (bCancelled_ || !sFailure_.empty()) return Header::kStopped;
        return Consumed() == nHeaderOffset_ ? Header::kEnd : Header::kCut;
    }
    DecodeHeader(bytes, format_, &header_);
    *header = header_;
    *fault = HeaderFault(header_);
    if (!fault->empty()) {
        nLinesLeft_ = 0;
        return Header::kInvalid;
    }
    nLinesLeft_ = LinesOf(header_);
    nRepeats_ = 0;
    if (format_.bCompressed) aLine_.assign(header_.cupsBytesPerLine, 0);
    return Header::kPage;
}

bool RasterInput::ReadLine(std::uint8_t* pLine) {
    if (nLinesLeft_ == 0) return false;
    const std::size_t length = header_.cupsBytesPerLine;
    if (!format_.bCompressed) {
        if (!ReadExact(pLine, length)) return false;
    } else {
        if (nRepeats_ == 0) {
            std::uint8_t count = 0;
            auto read = [this](std::uint8_t* p, std::size_t n) { return ReadExact(p, n); };
            if (!ReadExact(&count, 1) || !DecodeRunLengthLine(read, header_, aLine_.data())) {
                nLinesLeft_ = 0;
                return false;
            }
            nRepeats_ = count + 1u;
        }
        std::memcpy(pLine, aLine_.data(), length);
        --nRepeats_;
    }
    --nLinesLeft_;
    return true;
}

bool RasterInput::SkipLines() {
    if (nLinesLeft_ == 0) return true;
    std::vector<std::uint8_t> scratch(header_.cupsBytesPerLine);
    while (nLinesLeft_ > 0) {
        if (!ReadLine(scratch.data())) return !bCancelled_ && sFailure_.empty();
    }
    return true;
}

bool RasterInput::SkipRest() {
    nLinesLeft_ = 0;
    nPos_ = nEnd_;
    while (!bEof_) {
        if (!Fill()) return false;
        nPos_ = nEnd_;
    }
    return true;
}

bool RasterInput::ReadExact(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (nPos_ == nEnd_ && (bEof_ || !Fill() || nPos_ == nEnd_)) return false;
        const std::size_t take = n < nEnd_ - nPos_ ? n : nEnd_ - nPos_;
        std::memcpy(p, aBuffer_.data() + nPos_, take);
        nPos_ += take;
        p += take;
        n -= take;
    }
    return true;
}

// Waits until input or a cancel arrives and reads what there is. False when
// cancelled or failed; at the end of the input true with nothing read.
bool RasterInput::Fill() {
    if (bCancelled_ || !sFailure_.empty()) return false;
    nPos_ = nEnd_ = 0;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminationFd(), POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (TerminationRequested()) {
            bCancelled_ = true;
            return false;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            sFailure_ = std::string("waiting for raster data failed: ") + std::strerror(errno);
            return false;
        }
        const ssize_t n = read(fd_, aBuffer_.data(), aBuffer_.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            sFailure_ = std::string("reading the raster data failed: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            bEof_ = true;
            return true;
        }
        for (ssize_t done = 0; nSpoolFd_ >= 0 && done < n;) {
            const ssize_t w =
                write(nSpoolFd_, aBuffer_.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                sFailure_ = std::string("keeping the job for its collated copies failed: ") +
                            std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            done += w;
        }
        nBytesRead_ += static_cast<std::uint64_t>(n);
        nEnd_ = static_cast<std::size_t>(n);
        return true;
    }
}

}  // namespace qn::rastertoqx
