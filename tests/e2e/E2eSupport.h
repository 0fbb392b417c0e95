// Support for the end-to-end tests: temporary job directories, resource and
// paper-information files, test pages, and running the real programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qn::e2e {

// A fresh directory under the system's temporary directory, removed with
// everything in it at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

struct ProcessResult {
    int nExitStatus = -1;  // exit status, or -1 when the process was killed
    int nSignal = 0;       // the signal that killed it
    std::string sOut;      // standard output, as bytes
    std::string sErr;      // standard error
};

// Runs a program with standard input from a file (or /dev/null) and extra
// environment settings ("NAME=value"); collects both output streams.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                         const std::vector<std::string>& env = {});

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// A resource file of model QX121: the built-in defaults, with the given
// settings replaced (key -> value name or number).
using Settings = std::map<std::string, std::string>;
std::string ResourceFileText(const Settings& settings);

// Paths of the programs under test.
std::string InkfilterPath();
std::string InkviewPath();
std::string TestpagePath();

// A PGM (P5) or PPM (P6) picture.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    int nChannels = 1;
    std::vector<std::uint8_t> aPixels;
    std::uint8_t At(int x, int y, int channel = 0) const {
        return aPixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(nWidth) +
                        static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(nChannels) +
                       static_cast<std::size_t>(channel)];
    }
};

// Reads a binary PNM file; false when it is not one.
bool ReadPicture(const std::filesystem::path& path, Picture* picture);

// Hex text of bytes: 16 per line, each line "<offset>: <hex bytes>".
std::string HexDump(const std::string& bytes);
// Back from HexDump's form; false when the text is malformed.
bool ParseHexDump(const std::string& text, std::string* bytes);

}  // namespace qn::e2e
