// Reading a stream file piece by piece, a stream from a pipe first copied to a file.
#include "tools/inkview/StreamFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qn::inkview {

namespace {

// Bytes read at a time: a page of a draft job, a small part of a fine one.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

std::string Reason() {
    return std::strerror(errno);
}

// Writes all of `len` bytes; false with errno set.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// A stream that cannot be read twice, copied to a temporary file that has
// no name any more; the descriptor of the copy, or -1 with `error` set.
int CopyToTemporaryFile(int in, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/inkview-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        error =
            "cannot make a temporary copy in " + path.substr(0, path.rfind('/')) + ": " + Reason();
        return -1;
    }
    unlink(path.c_str());
    std::vector<std::uint8_t> piece(kReadPiece);
    for (;;) {
        const ssize_t n = read(in, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0 || !WriteAll(fd, piece.data(), static_cast<std::size_t>(n))) {
            error = (n < 0 ? "" : "cannot copy it to a temporary file: ") + Reason();
            close(fd);
            return -1;
        }
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

StreamFile::~StreamFile() {
    if (m_fd >= 0) close(m_fd);
}

std::string StreamFile::Open(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Reason();
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const std::string why = Reason();
        close(fd);
        return why;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return std::strerror(EISDIR);
    }
    m_fd = fd;
    if (!S_ISREG(info.st_mode)) {
        std::string error;
        m_fd = CopyToTemporaryFile(fd, error);
        close(fd);
        if (m_fd < 0) return error;
        if (fstat(m_fd, &info) != 0) return Reason();
    }
    m_nSize = static_cast<std::size_t>(info.st_size);
    return {};
}

void StreamFile::Rewind() {
    lseek(m_fd, 0, SEEK_SET);
    m_held.clear();
    m_nBase = 0;
    m_bEnd = false;
}

bool StreamFile::Fill(std::size_t end) {
    // Never more than the file holds, whatever count a damaged stream gives.
    while (m_nBase + m_held.size() < end && !m_bEnd) {
        const std::size_t have = m_held.size();
        const std::size_t left = m_nSize > m_nBase + have ? m_nSize - m_nBase - have : 0;
        const std::size_t want = std::min(std::max(kReadPiece, end - m_nBase - have), left);
        if (want == 0) {
            m_bEnd = true;
            break;
        }
        m_held.resize(have + want);
        const ssize_t n = read(m_fd, m_held.data() + have, want);
        if (n < 0 && errno == EINTR) {
            m_held.resize(have);
            continue;
        }
        m_held.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            if (n < 0) m_sReadError = Reason();
            m_bEnd = true;
        }
    }
    return m_nBase + m_held.size() >= end;
}

void StreamFile::Forget(std::size_t offset) {
    if (offset <= m_nBase) return;
    const std::size_t drop = std::min(offset - m_nBase, m_held.size());
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(drop));
    m_nBase += drop;
}

}  // namespace qn::inkview
