// The page stream, read through its file descriptor with a buffer of our
// own. Reads wait with SIGTERM let through, so that a termination request
// is honoured while the filter waits for more pages from the spooler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qn {

struct InputStream {
    int fd;
    bool bOwned;  // opened by us (closed when replaced)
    bool bEnd;    // end of stream or a read error was met
    std::size_t nPos;
    std::size_t nLen;
    std::array<std::uint8_t, 65536> aBuffer;
    // Read on a thread of its own (the page reader): its waits keep SIGTERM
    // blocked and leave termination to the job's thread.
    bool bAwayFromJob = false;
};

// Standard input as a page stream.
InputStream* StandardInputStream();

// The named file as the page stream, or null when it cannot be opened (errno
// tells why). A stream opened earlier by this call is closed.
InputStream* OpenInputStream(const char* pszPath);

// The next byte (0..255), or -1 at the end of the stream.
int ReadInputByte(InputStream* stream);

// Reads up to nSize bytes, waiting for more until nSize bytes have come or
// the stream has ended; returns the count read.
std::size_t ReadInputBytes(InputStream* stream, std::uint8_t* pDest, std::size_t nSize);

// Reads past up to nSize bytes without keeping them; returns the count
// passed (less only at the end of the stream). A regular file is passed by
// moving its offset, without reading.
std::uint64_t SkipInputBytes(InputStream* stream, std::uint64_t nSize);

// The offset in the stream's file of the next byte the stream gives, or -1
// when the stream is no regular file (a pipe, a terminal).
std::int64_t InputFileOffset(const InputStream* stream);
// The size of the stream's file, or -1 when it is no regular file.
std::int64_t InputFileSize(const InputStream* stream);

}  // namespace qn
