// DNS-SD through Avahi, in a network of the test's own: the test process
// moves into a new network namespace (a veth pair with an address of the
// documentation network 192.0.2.0/24, nothing reaches the real network),
// starts a D-Bus system bus and avahi-daemon there, and servers of the
// application register with them as on a real machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/ChildProcess.h"
#include "tests/printer-app/AppServer.h"

namespace qn::apptest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAddress = "192.0.2.10";

// A bus that lets every local client own and call everything.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

constexpr const char* kAvahiConfig =
    "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=qx0\nenable-dbus=yes\n"
    "[publish]\npublish-hinfo=no\npublish-workstation=no\n";

// The daemons of the private network, stopped when the object goes.
class PrivateAvahi {
  public:
    ~PrivateAvahi() {
        for (const pid_t pid : {avahi_, bus_}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    static std::string Unavailable() {
        for (const char* program :
             {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/bin/avahi-browse",
              "/usr/bin/dbus-send", "/usr/sbin/ip"}) {
            if (access(program, X_OK) != 0) {
                return std::string(program) +
                       " is missing (packages avahi-daemon, avahi-utils, dbus, iproute2)";
            }
        }
        if (geteuid() != 0) return "a private network needs root";
        return "";
    }

    // Moves this process into the private network and starts the daemons.
    bool Start(std::string* reason) {
        if (unshare(CLONE_NEWNET) != 0) {
            *reason = std::string("no network namespace: ") + std::strerror(errno);
            return false;
        }
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"/usr/sbin/ip", "link", "set", "lo", "up"},
              {"/usr/sbin/ip", "link", "add", "qx0", "type", "veth", "peer", "name", "qx1"},
              {"/usr/sbin/ip", "link", "set", "qx1", "up"},
              {"/usr/sbin/ip", "link", "set", "qx0", "up"},
              {"/usr/sbin/ip", "addr", "add", std::string(kAddress) + "/24", "dev", "qx0"}}) {
            const test::RunResult run = test::RunProgram(command);
            if (run.nExitStatus != 0) {
                *reason = command[2] + " " + command[3] + ": " + run.sErr;
                return false;
            }
        }
        const std::string socket = dir_.File("bus.sock");
        std::string config = kBusConfig;
        config.replace(config.find("@SOCKET@"), 8, socket);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        bus_ = Run({"/usr/bin/dbus-daemon", "--config-file=" + dir_.File("bus.conf", config),
                    "--nofork", "--nopidfile"},
                   "bus.log");
        // avahi-daemon keeps its pid file and socket in /run: a private one.
        avahi_ = Run({"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                      "mount -t tmpfs tmpfs /run && exec /usr/sbin/avahi-daemon --no-drop-root "
                      "--no-chroot --no-rlimits -f \"$0\"",
                      dir_.File("avahi.conf", kAvahiConfig)},
                     "avahi.log");
        for (int i = 0; i < 100; ++i) {
            // Server.GetState: 2 is running (the host name is established).
            const test::RunResult state = test::RunProgram(
                {"/usr/bin/dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.Avahi",
                 "/", "org.freedesktop.Avahi.Server.GetState"});
            if (state.nExitStatus == 0 && state.sOut.find("int32 2") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        *reason = "avahi-daemon did not start: " + test::ReadFile(dir_.File("avahi.log")) +
                  test::ReadFile(dir_.File("bus.log"));
        return false;
    }

    // The services of a type Avahi resolves: "=;..." lines of avahi-browse -p.
    std::vector<std::string> Resolved(const std::string& type) const {
        const test::RunResult run =
            test::RunProgram({"/usr/bin/avahi-browse", "--resolve", "--parsable", "--terminate",
                              type == "*" ? "--all" : type});
        std::vector<std::string> lines;
        std::istringstream in(run.sOut);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("=;", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

  private:
    pid_t Run(const std::vector<std::string>& argv, const char* pszLog) {
        const std::string log = dir_.File(pszLog);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        runner::ChildLaunch launch;
        launch.aArgv = argv;
        launch.aEnvironment = runner::EnvironmentWith("TMPDIR", dir_.Path().string());
        launch.nStdout = out;
        launch.nStderr = out;
        int error = 0;
        const pid_t pid = runner::StartChild(launch, "cannot start: ", &error);
        close(out);
        return pid;
    }

    test::TempDir dir_;
    pid_t bus_ = -1;
    pid_t avahi_ = -1;
};

// The resolved line of a printer's service, waiting for its registration.
std::string WaitForService(const PrivateAvahi& avahi, const std::string& type,
                           const std::string& name) {
    for (int i = 0; i < 50; ++i) {
        for (const std::string& line : avahi.Resolved(type)) {
            if (line.find(";" + name + ";") != std::string::npos) return line;
        }
        std::this_thread::sleep_for(200ms);
    }
    return "";
}

// A server listening on the network advertises its printers, one service
// each with the TXT record clients choose a driverless queue by, where they
// reach it; a server on loopback alone advertises nothing.
TEST(Dnssd, PrintersOnTheNetworkAreAdvertisedThoseOnLoopbackAreNot) {
    for (const std::string& why : {AppServer::Unavailable(), PrivateAvahi::Unavailable()}) {
        if (why.empty()) continue;
        if (RunningUnderCi()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    PrivateAvahi avahi;
    std::string reason;
    ASSERT_TRUE(avahi.Start(&reason)) << reason;

    AppServer hidden;  // listens on loopback, as installed
    ASSERT_TRUE(hidden.Start(&reason)) << reason;
    ASSERT_TRUE(hidden.AddPrinter("hidden", "qx105", &reason)) << reason;
    AppServer shown({.bAuthentication = false, .aOptions = {"listen-hostname=*"}});
    ASSERT_TRUE(shown.Start(&reason)) << reason;
    ASSERT_TRUE(shown.AddPrinter("qx121", "qx121", &reason)) << reason;

    const std::string port = ";" + std::to_string(shown.Port()) + ";";
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "added to the running server");
        const std::string line = WaitForService(avahi, "_ipp._tcp", "qx121");
        ASSERT_FALSE(line.empty()) << shown.Log();
        EXPECT_NE(line.find(std::string(";") + kAddress + port), std::string::npos) << line;
        for (const char* txt : {"\"rp=ipp/print/qx121\"", "\"ty=Quarnel QX121\"",
                                "\"product=(Quarnel QX121)\"", "\"Color=T\""}) {
            EXPECT_NE(line.find(txt), std::string::npos) << txt << " in " << line;
        }
        for (const char* format : {"image/pwg-raster", "image/urf", "application/pdf"}) {
            EXPECT_NE(line.find(format), std::string::npos) << format << " in " << line;
        }
        int count = 0;
        for (const std::string& each : avahi.Resolved("_ipp._tcp")) {
            count += each.find(";qx121;") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(count, 1) << "one service per printer";
        if (!restarted) {
            shown.Stop();
            ASSERT_TRUE(shown.Start(&reason)) << reason;
        }
    }

    // What a client found answers at the advertised address.
    http_t* http = httpConnect2(kAddress, shown.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                30000, nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::string uri =
        std::string("ipp://") + kAddress + ":" + std::to_string(shown.Port()) + "/ipp/print/qx121";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ipp_t* response = cupsDoRequest(http, request, "/ipp/print/qx121");
    EXPECT_EQ(ippGetStatusCode(response), IPP_STATUS_OK) << cupsLastErrorString();
    ippDelete(response);
    httpClose(http);

    // Nothing of the loopback server, whose printer was there first.
    for (const std::string& line : avahi.Resolved("*")) {
        EXPECT_EQ(line.find(";hidden;"), std::string::npos) << line;
        EXPECT_EQ(line.find(";" + std::to_string(hidden.Port()) + ";"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qn::apptest
