// Shared pieces of the fuzz targets: in-memory files, quiet output, spool directory, control bytes.
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qn::fuzz {

MemoryFile::MemoryFile(const char* pszName) {
    fd_ = memfd_create(pszName, MFD_CLOEXEC);
    if (fd_ < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // Opening this path yields a separate file offset starting at 0; it resolves only while fd_ is
    // open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) close(fd_);
}

void MemoryFile::Set(const std::uint8_t* data, std::size_t size) {
    // Emptied first, or the tail of a longer earlier input would follow a shorter one.
    if (ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop resumes at done.
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

std::string MemoryFile::Contents() const {
    std::string text;
    char buf[4096];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = pread(fd_, buf, sizeof buf, pos);
        if (n < 0) std::abort();
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        pos += n;
    }
}

// Where the sanitizers report (libFuzzer moves it when it closes stderr);
// absent in a build without them.
extern "C" __attribute__((weak)) void __sanitizer_report_error_summary(const char* pszSummary);

void CheckFailed(const char* pszCondition, const char* pszFile, int nLine) {
    const std::string message =
        std::string(pszFile) + ":" + std::to_string(nLine) + ": fuzz check failed: " + pszCondition;
    // A weak function that nothing defines has a null address.
    if (__sanitizer_report_error_summary != nullptr) {
        __sanitizer_report_error_summary(message.c_str());
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    std::abort();
}

void DiscardStandardOutput() {
    // Buffered text must leave before dup2 changes where descriptor 1 leads.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
    close(null);
}

void UsePrivateTmpDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn_fuzz_XXXXXX").string();
    // Replaces the XXXXXX in place, so pattern then holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("TMPDIR", pattern.c_str(), 1);
}

// bytes_ keeps the old front before data moves on. With 10 bytes of input and count 24, count_ is
// 10 and size ends at 0.
ControlBytes::ControlBytes(const std::uint8_t*& data, std::size_t& size, std::size_t count)
    : bytes_(data), count_(count < size ? count : size) {
    data += count_;
    size -= count_;
}

std::uint8_t ControlBytes::Next() {
    return pos_ < count_ ? bytes_[pos_++] : 0;
}

}  // namespace qn::fuzz
