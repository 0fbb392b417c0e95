// Temporary directories and whole-file reads and writes of the tests.
#include "tests/support/Files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qn::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the path is
    // stored only after the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(const std::string& name, std::string_view content) const {
    const std::filesystem::path path = m_path / name;
    WriteFile(path, content);
    return path.string();
}

std::size_t TempDir::EntryCount() const {
    std::size_t n = 0;
    // Not recursive: a subdirectory counts as one entry, whatever it holds.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_path)) ++n;
    return n;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode, here and in WriteFile, keeps bytes free of newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& content) {
    WriteFile(path,
              std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

unsigned FileMode(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
    // permissions.
    return info.st_mode & 07777u;
}

}  // namespace qn::test
