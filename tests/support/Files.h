// Files of the tests: a private temporary directory per test, and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qn::test {

// A fresh directory under TMPDIR (or /tmp), removed with everything in it
// when the object goes. Throws when no directory can be made.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The path of file `name` in the directory.
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    // Writes `content` to file `name` in the directory; its path.
    std::string File(const std::string& name, std::string_view content) const;
    // Entries in the directory.
    std::size_t EntryCount() const;

  private:
    std::filesystem::path m_path;
};

// The whole file; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's content; throws when it cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view content);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& content);

// Permission bits of the file (0 when it does not exist).
unsigned FileMode(const std::filesystem::path& path);

}  // namespace qn::test
