// The WebDriver client: commands as HTTP requests to chromedriver, their
// replies read for the one value each command needs.
#include "tests/printer-app/WebDriver.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runner/ChildProcess.h"
#include "tests/printer-app/AppServer.h"
#include "tests/support/LoopbackPort.h"

namespace qn::apptest {

namespace {

using namespace std::chrono_literals;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kDriver = "/usr/bin/chromedriver";
// The W3C key of an element reference in a reply.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The string after "key": in a reply, unescaped (the replies the tests read
// hold no escapes beyond these), or nothing. Read by hand: a screenshot's
// string is megabytes long.
bool StringField(const std::string& json, const std::string& key, std::string* value) {
    std::size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return false;
    at += key.size() + 2;
    while (at < json.size() && (json[at] == ' ' || json[at] == ':')) ++at;
    if (at >= json.size() || json[at] != '"') return false;
    value->clear();
    for (++at; at < json.size(); ++at) {
        const char c = json[at];
        if (c == '"') return true;
        if (c != '\\' || at + 1 == json.size()) {
            *value += c;
            continue;
        }
        const char next = json[++at];
        if (next == 'n') {
            *value += '\n';
        } else if (next == 'u' && at + 4 < json.size()) {
            *value += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16) & 0x7F);
            at += 4;
        } else {
            *value += next;
        }
    }
    return false;
}

// One HTTP exchange with the driver on 127.0.0.1; the status and body.
int Exchange(int port, const char* pszMethod, const std::string& path, const std::string& body,
             std::string* reply) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 0;
    }
    const std::string request =
        std::string(pszMethod) + " " + path +
        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        sent += static_cast<std::size_t>(n);
    }
    // The driver keeps the connection open: the reply ends where its
    // Content-Length says. No wait lasts beyond two minutes.
    timeval limit{120, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string response;
    std::size_t end = std::string::npos;
    std::size_t length = 0;
    char buffer[65536];
    while (end == std::string::npos || response.size() < end + 4 + length) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        response.append(buffer, static_cast<std::size_t>(n));
        if (end == std::string::npos && (end = response.find("\r\n\r\n")) != std::string::npos) {
            std::string headers = response.substr(0, end);
            for (char& c : headers)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::size_t field = headers.find("\r\ncontent-length:");
            if (field != std::string::npos) {
                length = std::strtoul(headers.c_str() + field + 17, nullptr, 10);
            }
        }
    }
    close(fd);
    int status = 0;
    if (end == std::string::npos || std::sscanf(response.c_str(), "HTTP/%*s %d", &status) != 1) {
        return 0;
    }
    *reply = response.substr(end + 4);
    return status;
}

}  // namespace

std::string Browser::Unavailable() {
    if (access(kChromium, X_OK) != 0) return "Chromium is not installed (package chromium)";
    if (access(kDriver, X_OK) != 0) {
        return "chromedriver is not installed (package chromium-driver)";
    }
    return "";
}

Browser::~Browser() {
    std::string ignored;
    if (!sSession_.empty()) Command("DELETE", "/session/" + sSession_, "", &ignored);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool Browser::Start(std::string* reason) {
    nPort_ = test::FreeLoopbackPort();
    const std::string log = dir_.File("chromedriver.log");
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    runner::ChildLaunch launch;
    launch.aArgv = {kDriver, "--port=" + std::to_string(nPort_)};
    launch.aEnvironment = runner::EnvironmentWith("HOME", dir_.Path().string());
    launch.nStdout = out;
    launch.nStderr = out;
    int error = 0;
    pid_ = runner::StartChild(launch, "cannot start chromedriver: ", &error);
    close(out);
    if (pid_ < 0) {
        *reason = std::string("chromedriver: ") + std::strerror(error);
        return false;
    }
    std::string status;
    for (int i = 0; i < 200 && status.find("\"ready\":true") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        Exchange(nPort_, "GET", "/status", "", &status);
    }
    if (status.find("\"ready\":true") == std::string::npos) {
        *reason = "chromedriver did not get ready: " + test::ReadFile(log);
        return false;
    }
    // As root Chromium runs only without its sandbox; the window is tall
    // enough for every form of the web page.
    const std::string capabilities =
        std::string(R"({"capabilities":{"alwaysMatch":{"goog:chromeOptions":{"binary":")") +
        kChromium +
        R"(","args":["--headless=new","--no-sandbox","--disable-gpu","--disable-dev-shm-usage",)"
        R"("--window-size=1280,2400","--user-data-dir=)" +
        dir_.File("profile") + R"("]}}}})";
    const std::string reply = Command("POST", "/session", capabilities, reason);
    if (!StringField(reply, "sessionId", &sSession_)) {
        if (reason->empty()) *reason = "no session: " + reply;
        return false;
    }
    return true;
}

std::string Browser::Command(const char* pszMethod, const std::string& path,
                             const std::string& body, std::string* reason) {
    std::string reply;
    const int status = Exchange(nPort_, pszMethod, path, body, &reply);
    if (status == 200) return reply;
    std::string message;
    *reason =
        std::string(pszMethod) + " " + path + ": " +
        (StringField(reply, "message", &message) ? message : "HTTP " + std::to_string(status));
    return "";
}

bool Browser::Open(const std::string& url, std::string* reason) {
    return !Command("POST", "/session/" + sSession_ + "/url", "{\"url\":" + JsonString(url) + "}",
                    reason)
                .empty();
}

bool Browser::Click(const std::string& css, std::string* reason) {
    const std::string found =
        Command("POST", "/session/" + sSession_ + "/element",
                "{\"using\":\"css selector\",\"value\":" + JsonString(css) + "}", reason);
    std::string element;
    if (!StringField(found, kElementKey, &element)) {
        if (reason->empty()) *reason = "no element " + css;
        return false;
    }
    return !Command("POST", "/session/" + sSession_ + "/element/" + element + "/click", "{}",
                    reason)
                .empty();
}

std::string Browser::Text(const std::string& script, std::string* reason) {
    const std::string reply =
        Command("POST", "/session/" + sSession_ + "/execute/sync",
                "{\"script\":" + JsonString(script) + ",\"args\":[]}", reason);
    std::string value;
    if (!reply.empty() && !StringField(reply, "value", &value)) *reason = "no text in " + reply;
    return value;
}

bool Browser::WaitForText(const std::string& needle, std::string* reason) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        reason->clear();
        text = Text("return document.body ? document.body.innerText : '';", reason);
        if (text.find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *reason += " no \"" + needle + "\" in the page: " + text;
    return false;
}

bool Browser::Screenshot(const std::string& path, std::string* reason) {
    const std::string reply = Command("GET", "/session/" + sSession_ + "/screenshot", "", reason);
    std::string encoded;
    if (!StringField(reply, "value", &encoded)) {
        if (reason->empty()) *reason = "no screenshot";
        return false;
    }
    std::vector<char> png(encoded.size());
    int length = static_cast<int>(png.size());
    if (httpDecode64_2(png.data(), &length, encoded.c_str()) == nullptr) {
        *reason = "the screenshot is not base64";
        return false;
    }
    test::WriteFile(path, std::string(png.data(), static_cast<std::size_t>(length)));
    return true;
}

}  // namespace qn::apptest
