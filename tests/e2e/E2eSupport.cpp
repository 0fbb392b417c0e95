// Temporary directories, files and child processes for the end-to-end tests.
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qn::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qn-e2e-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

void Drain(int fd, std::string* sink, bool* open) {
    std::array<char, 65536> buffer{};
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        sink->append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        *open = false;
    }
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinPath,
                         const std::vector<std::string>& env) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        if (in < 0) {
            _exit(126);
        }
        dup2(in, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(in);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        for (const std::string& setting : env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult result;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            Drain(outPipe[0], &result.sOut, &outOpen);
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            Drain(errPipe[0], &result.sErr, &errOpen);
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.nExitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.nSignal = WTERMSIG(status);
    }
    return result;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ResourceFileText(const Settings& settings) {
    // The defaults of every setting item, in the order inkconfig writes them.
    static const std::vector<std::pair<std::string, std::string>> kDefaults = {
        {"Media", "Plain"},        {"RResolution", "Fast"}, {"BiDirPrint", "ON"},
        {"MirrorPrint", "OFF"},    {"PaperType", "Letter"}, {"PaperThick", "Regular"},
        {"PaperSource", "AUTO"},   {"Copies", "1"},         {"ColorOrMono", "Color"},
        {"Collate", "OFF"},        {"Document", "Photo"},   {"ColorMatch", "Natural"},
        {"HalfTone", "Diffusion"}, {"ColorEnhance", "OFF"}, {"SlowDrying", "OFF"},
        {"Brightness", "0"},       {"Contrast", "0"},       {"RedKey", "0"},
        {"GreenKey", "0"},         {"BlueKey", "0"},        {"Language", "us"},
    };
    std::string text = "[QX121]\n";
    for (const auto& [key, value] : kDefaults) {
        const auto it = settings.find(key);
        text += key + "=" + (it != settings.end() ? it->second : value) + "\n";
    }
    for (const auto& [key, value] : settings) {
        bool known = false;
        for (const auto& d : kDefaults) {
            known = known || d.first == key;
        }
        if (!known) {
            throw std::invalid_argument("no setting item " + key);
        }
    }
    return text;
}

std::string InkfilterPath() {
    return QN_INKFILTER;
}
std::string InkviewPath() {
    return QN_INKVIEW;
}
std::string TestpagePath() {
    return QN_TESTPAGE;
}

namespace {

// Next header token of a PNM file, skipping whitespace and comments.
bool NextToken(const std::string& data, std::size_t* pos, std::string* token) {
    token->clear();
    while (*pos < data.size()) {
        const char c = data[*pos];
        if (c == '#') {
            while (*pos < data.size() && data[*pos] != '\n') {
                ++*pos;
            }
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++*pos;
        } else {
            break;
        }
    }
    while (*pos < data.size() && std::isspace(static_cast<unsigned char>(data[*pos])) == 0) {
        token->push_back(data[(*pos)++]);
    }
    return !token->empty();
}

}  // namespace

bool ReadPicture(const fs::path& path, Picture* picture) {
    const std::string data = ReadBytes(path);
    std::size_t pos = 0;
    std::string magic;
    std::string w;
    std::string h;
    std::string maxval;
    if (!NextToken(data, &pos, &magic) || !NextToken(data, &pos, &w) ||
        !NextToken(data, &pos, &h) || !NextToken(data, &pos, &maxval) ||
        (magic != "P5" && magic != "P6") || maxval != "255") {
        return false;
    }
    ++pos;  // the single whitespace byte before the samples
    picture->nWidth = std::atoi(w.c_str());
    picture->nHeight = std::atoi(h.c_str());
    picture->nChannels = magic == "P6" ? 3 : 1;
    const std::size_t size = static_cast<std::size_t>(picture->nWidth) *
                             static_cast<std::size_t>(picture->nHeight) *
                             static_cast<std::size_t>(picture->nChannels);
    if (picture->nWidth <= 0 || picture->nHeight <= 0 || data.size() < pos + size) {
        return false;
    }
    picture->aPixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                            data.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return true;
}

std::string HexDump(const std::string& bytes) {
    std::string text;
    char line[32];
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        std::snprintf(line, sizeof line, "%08zx:", i);
        text += line;
        for (std::size_t j = i; j < bytes.size() && j < i + 16; ++j) {
            std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[j]));
            text += line;
        }
        text += "\n";
    }
    return text;
}

bool ParseHexDump(const std::string& text, std::string* bytes) {
    bytes->clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos ||
            std::strtoul(line.substr(0, colon).c_str(), nullptr, 16) != bytes->size()) {
            return false;
        }
        std::istringstream fields(line.substr(colon + 1));
        std::string hex;
        while (fields >> hex) {
            if (hex.size() != 2 || std::isxdigit(static_cast<unsigned char>(hex[0])) == 0 ||
                std::isxdigit(static_cast<unsigned char>(hex[1])) == 0) {
                return false;
            }
            bytes->push_back(static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16)));
        }
    }
    return true;
}

}  // namespace qn::e2e
