// The page stream, read through its file descriptor with waits that let
// SIGTERM in (or, on the page reader's thread, keep it blocked).
#include "filter/InputStream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "filter/Termination.h"

namespace qn {

namespace {

InputStream g_stdin{STDIN_FILENO, false, false, 0, 0, {}};
InputStream g_file{-1, false, true, 0, 0, {}};

// Waits until the descriptor can be read, with SIGTERM deliverable during the
// wait even while a sheet keeps it blocked elsewhere. A stream read away from
// the job's thread waits with its thread's mask as it is (SIGTERM blocked
// there) and never ends the job itself.
void WaitReadable(const InputStream* s) {
    sigset_t waitMask;
    pthread_sigmask(SIG_BLOCK, nullptr, &waitMask);
    if (!s->bAwayFromJob) sigdelset(&waitMask, SIGTERM);
    pollfd pfd{s->fd, POLLIN, 0};
    while (ppoll(&pfd, 1, nullptr, &waitMask) < 0) {
        if (errno != EINTR) return;  // let read() report the fault
        if (!s->bAwayFromJob) PollTermination();
    }
}

// Reads what the descriptor has for us, up to n bytes, waiting for it as
// long as the stream has not ended; 0 at the end of the stream.
std::size_t ReadSome(InputStream* s, std::uint8_t* dst, std::size_t n) {
    if (s->bEnd) return 0;
    for (;;) {
        WaitReadable(s);
        const ssize_t got = read(s->fd, dst, n);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) {
            if (!s->bAwayFromJob) PollTermination();
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        s->bEnd = true;  // end of file, or a read error: no more pages
        return 0;
    }
}

// Refills the buffer; false at the end of the stream.
bool Fill(InputStream* s) {
    const std::size_t got = ReadSome(s, s->aBuffer.data(), s->aBuffer.size());
    if (got == 0) return false;
    s->nPos = 0;
    s->nLen = got;
    return true;
}

}  // namespace

InputStream* StandardInputStream() {
    return &g_stdin;
}

InputStream* OpenInputStream(const char* pszPath) {
    if (g_file.bOwned) close(g_file.fd);
    g_file.bOwned = false;
    g_file.bEnd = true;
    g_file.nPos = g_file.nLen = 0;
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A directory opens for reading, but every read of it fails: it is a
    // page stream that cannot be opened, not an empty one.
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    g_file.fd = fd;
    g_file.bOwned = true;
    g_file.bEnd = false;
    return &g_file;
}

int ReadInputByte(InputStream* stream) {
    if (stream->nPos == stream->nLen && !Fill(stream)) return -1;
    return stream->aBuffer[stream->nPos++];
}

std::size_t ReadInputBytes(InputStream* stream, std::uint8_t* pDest, std::size_t nSize) {
    std::size_t done = 0;
    while (done < nSize) {
        if (stream->nPos == stream->nLen && nSize - done >= stream->aBuffer.size()) {
            // A large read with the buffer empty goes straight to its place
            // (a band of raster is read once, not copied twice).
            const std::size_t got = ReadSome(stream, pDest + done, nSize - done);
            if (got == 0) break;
            done += got;
            continue;
        }
        if (stream->nPos == stream->nLen && !Fill(stream)) break;
        const std::size_t take = std::min(nSize - done, stream->nLen - stream->nPos);
        std::memcpy(pDest + done, stream->aBuffer.data() + stream->nPos, take);
        stream->nPos += take;
        done += take;
    }
    return done;
}

// Passes up to nSize bytes of a regular file past its buffer by moving the
// file offset; the count passed (less at the end of the file), or -1 when
// the stream is no regular file.
std::int64_t SeekPast(InputStream* s, std::uint64_t nSize) {
    struct stat st {};
    if (s->bEnd || fstat(s->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t at = lseek(s->fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(0, st.st_size - at));
    const std::uint64_t step = std::min(nSize, left);
    if (lseek(s->fd, static_cast<off_t>(step), SEEK_CUR) < 0) return -1;
    if (step < nSize) s->bEnd = true;
    return static_cast<std::int64_t>(step);
}

std::uint64_t SkipInputBytes(InputStream* stream, std::uint64_t nSize) {
    std::uint64_t done = 0;
    while (done < nSize) {
        if (stream->nPos == stream->nLen && nSize - done >= stream->aBuffer.size()) {
            // A long stretch of a file is passed without reading it.
            const std::int64_t passed = SeekPast(stream, nSize - done);
            if (passed >= 0) {
                done += static_cast<std::uint64_t>(passed);
                break;
            }
        }
        if (stream->nPos == stream->nLen && !Fill(stream)) break;
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(nSize - done, stream->nLen - stream->nPos));
        stream->nPos += take;
        done += take;
    }
    return done;
}

std::int64_t InputFileOffset(const InputStream* stream) {
    struct stat st {};
    if (fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t at = lseek(stream->fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    return static_cast<std::int64_t>(at) - static_cast<std::int64_t>(stream->nLen - stream->nPos);
}

std::int64_t InputFileSize(const InputStream* stream) {
    struct stat st {};
    if (fstat(stream->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace qn
