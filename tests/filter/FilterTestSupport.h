// Helpers of the filter, setup and framing tests: a private temporary
// directory, capture of standard output or error, and running a program on
// files as the spooler would.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qn::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A directory of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn_h2_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    std::string File(const std::string& name, const std::string& text) const {
        WriteFileText(m_path / name, text);
        return (m_path / name).string();
    }
    std::size_t EntryCount() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_path)) ++n;
        return n;
    }

  private:
    std::filesystem::path m_path;
};

// Sends what the process writes to descriptor fd (1 or 2) into a file until
// Finish() hands it back.
class FdCapture {
  public:
    explicit FdCapture(int fd) : m_fd(fd) {
        std::fflush(fd == 1 ? stdout : stderr);
        m_file = m_dir / "captured";
        const int out = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_saved = dup(fd);
        dup2(out, fd);
        close(out);
    }
    ~FdCapture() { Finish(); }
    std::string Finish() {
        if (m_saved >= 0) {
            std::fflush(m_fd == 1 ? stdout : stderr);
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
            m_text = ReadFileText(m_file);
        }
        return m_text;
    }

  private:
    int m_fd;
    int m_saved = -1;
    TempDir m_dir;
    std::filesystem::path m_file;
    std::string m_text;
};

struct RunResult {
    int nStatus = -1;  // exit status, or -1 when killed by a signal
    int nSignal = 0;   // the signal that ended the program
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs `args` (args[0] the program) with standard input from `stdinPath`
// (or /dev/null), the environment changed by `env` ("NAME=value", or "NAME"
// alone to remove it), and its output collected in files of `dir`.
inline RunResult RunProgram(const std::vector<std::string>& args, const TempDir& dir,
                            const std::string& stdinPath = "/dev/null",
                            const std::vector<std::string>& env = {}) {
    const std::string outPath = (dir / ".stdout").string();
    const std::string errPath = (dir / ".stderr").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    if (WIFEXITED(status)) r.nStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.nSignal = WTERMSIG(status);
    r.out = ReadFileText(outPath);
    r.err = ReadFileText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

// A P6 page header followed by `raster`.
inline std::string PpmPage(int width, int height, const std::string& raster) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + raster;
}

// The bytes of `text` as hex pairs, for readable failure messages.
inline std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

inline std::string FromBytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

}  // namespace qn::test
