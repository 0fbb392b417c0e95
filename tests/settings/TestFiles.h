// Small file helpers of the settings tests: a private temporary directory per
// test, and whole-file reads and writes.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qn::test {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qn_settings_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

inline unsigned FileMode(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777u;
}

// The file that WriteRcFile makes from the built-in defaults, header QX121.
inline constexpr char kDefaultRcQx121[] =
    "[QX121]\n"
    "Media=Plain\n"
    "Resolution=300\n"
    "RResolution=Fast\n"
    "BiDirPrint=ON\n"
    "MirrorPrint=OFF\n"
    "PaperType=Letter\n"
    "PaperThick=Regular\n"
    "PaperSource=AUTO\n"
    "Copies=1\n"
    "ColorOrMono=Color\n"
    "Collate=OFF\n"
    "Document=Photo\n"
    "ColorMatch=Natural\n"
    "HalfTone=Diffusion\n"
    "ColorEnhance=OFF\n"
    "SlowDrying=OFF\n"
    "Brightness=0\n"
    "Contrast=0\n"
    "RedKey=0\n"
    "GreenKey=0\n"
    "BlueKey=0\n"
    "Language=us\n";

}  // namespace qn::test
