// Shared pieces of the fuzz targets: files in memory that the code under test
// opens by name, a quiet standard output, a private spool directory, and a
// reader of the control bytes at the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qn::fuzz {

// A file held in memory (memfd), reachable through a path of its own, so that
// the readers open it as they open any file. Set() replaces the contents.
class MemoryFile {
  public:
    explicit MemoryFile(const char* pszName);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Set(const std::uint8_t* data, std::size_t size);
    void Set(const std::string& text) {
        Set(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    const char* Path() const { return path_.c_str(); }
    std::string Contents() const;

  private:
    int fd_ = -1;
    std::string path_;
};

// Ends the run the way a sanitizer would, when a property of the code under
// test does not hold (libFuzzer keeps the input).
#define QN_FUZZ_CHECK(condition)                                                   \
    do {                                                                           \
        if (!(condition)) ::qn::fuzz::CheckFailed(#condition, __FILE__, __LINE__); \
    } while (0)
[[noreturn]] void CheckFailed(const char* pszCondition, const char* pszFile, int nLine);

// Standard output goes to /dev/null (a job's printer stream); call once.
void DiscardStandardOutput();

// TMPDIR becomes a fresh private directory (spool files of copies).
void UsePrivateTmpDir();

// Takes control bytes from the front of an input; 0 once it is used up.
class ControlBytes {
  public:
    ControlBytes(const std::uint8_t*& data, std::size_t& size, std::size_t count);
    std::uint8_t Next();
    // The next control bytes as a number in [0, n).
    unsigned Pick(unsigned n) { return n == 0 ? 0 : Next() % n; }

  private:
    const std::uint8_t* bytes_;
    std::size_t count_;
    std::size_t pos_ = 0;
};

}  // namespace qn::fuzz

// The entry points every target defines (libFuzzer's interface).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
