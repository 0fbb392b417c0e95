// The package installed with dpkg, as a user installs it, in an overlay of
// this system (SystemOverlay): the model root its postinst lays out, its
// programs run by their installed paths, and the Printer Application's
// service run as its unit says.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/package/PackageSupport.h"
#include "tests/package/SystemOverlay.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/RunProgram.h"

namespace qn::packagetest {
namespace {

namespace fs = std::filesystem;
using cupstest::DecodeStream;
using cupstest::InkfilterPath;
using cupstest::MakeRaster;

class InstalledPackage : public OverlaidSystem {
  protected:
    void SetUp() override {
        OverlaidSystem::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const RunResult install = Dpkg({"--install", PackagePath().string()});
        ASSERT_EQ(install.nExitStatus, 0) << install.sOut << install.sErr;
        fs::create_directory(Dir() / "tmp");
    }

    // An installed program, TMPDIR in the test's directory.
    RunResult Run(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                  std::vector<std::string> env = {}) const {
        env.push_back("TMPDIR=" + Dir().File("tmp"));
        return RunCommand(argv, stdinPath, env);
    }

    // One page of the printable size of the paper and resolution, from the
    // installed paper information.
    std::string TestPage(const std::string& paper, const std::string& resolution) const {
        const std::string page = Dir().File("page-" + resolution + ".ppm");
        Output({QN_TESTPAGE, "--paperinf", ModelFile("qx121", "paperinf"), "--paper", paper,
                "--resolution", resolution, "--pattern", "chart", "-o", page});
        return page;
    }
};

// Every model's directory, with links to the package's function list and
// paper information and the package's default resource file, none of them
// known to dpkg; ucf keeps the resource files.
TEST_F(InstalledPackage, PostinstLaysOutTheModelRoot) {
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const fs::path inf = kRoot / model / "inf";
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(inf)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"qn" + model + "func", "qn" + model + "paperinf",
                                                "qn" + model + "rc"}));
        for (const char* suffix : {"func", "paperinf"}) {
            EXPECT_EQ(fs::read_symlink(ModelFile(model, suffix)),
                      kModelsShare / model / ("qn" + model + suffix));
        }
        EXPECT_FALSE(fs::is_symlink(ModelFile(model, "rc")));
        EXPECT_EQ(ReadFile(ModelFile(model, "rc")),
                  ReadFile(kModelsShare / model / ("qn" + model + "rc")));
        EXPECT_EQ(qn::test::FileMode(ModelFile(model, "rc")), 0644u);
    }
    // Directories below /usr/local as Debian makes them.
    for (const fs::path& dir : {kRoot.parent_path(), kRoot, kRoot / "qx121", kRoot / "qx121/inf"}) {
        const RunResult stat = RunCommand({"stat", "-c", "%U:%G %a", dir.string()});
        EXPECT_EQ(Trimmed(stat.sOut), "root:staff 2775") << dir;
    }
    const std::string files = Output({"dpkg", "--listfiles", kPackage});
    EXPECT_EQ(files.find("/usr/local"), std::string::npos);
    const std::string kept = Output({"ucfq", "--with-colons", kPackage});
    EXPECT_EQ(Lines(kept).size(), Models().size()) << kept;
    EXPECT_NE(kept.find(ModelFile("qx121", "rc") + ":" + kPackage + ":Yes:No"), std::string::npos)
        << kept;
}

struct UsageCase {
    std::vector<std::string> argv;
    int nStatus;
    const char* pszText;  // in standard output or error
};

TEST_F(InstalledPackage, ProgramsTellHowToUseThem) {
    const UsageCase cases[] = {
        {{"/usr/bin/inkconfigqx121"}, 0, "-reso"},
        {{"/usr/bin/inkconfigqx141"}, 0, "-reso"},
        {{"/usr/bin/inkfilter"}, 2, "Error: invalid option !!"},
        {{"/usr/bin/inkview", "--help"}, 0, "inkview - turn a printer command stream"},
        {{"/usr/lib/cups/filter/rastertoqx"},
         1,
         "Usage: rastertoqx job-id user title copies options [file]"},
    };
    for (const UsageCase& c : cases) {
        const RunResult result = Run(c.argv);
        EXPECT_EQ(result.nExitStatus, c.nStatus) << c.argv.front() << ": " << result.sErr;
        EXPECT_NE((result.sOut + result.sErr).find(c.pszText), std::string::npos)
            << c.argv.front() << ":\n"
            << result.sOut << result.sErr;
    }
}

// The installed inkfilter, given the installed model files, prints exactly
// the bytes of the tested build's inkfilter, and the installed inkview reads
// them.
TEST_F(InstalledPackage, PrintsAJobByteForByteAsTheBuild) {
    const std::string page = TestPage("Letter", "Fast");  // the model's default settings
    const RunResult job = Run({"/usr/bin/inkfilter", "-pi", ModelFile("qx121", "paperinf"), "-rc",
                               ModelFile("qx121", "rc"), page});
    ASSERT_EQ(job.nExitStatus, 0) << job.sErr;
    const fs::path data = fs::path(QN_BINARY_DIR) / "data/models/qx121/inf";
    const RunResult built = RunCommand({InkfilterPath(), "-pi", (data / "qnqx121paperinf").string(),
                                        "-rc", (data / "qnqx121rc").string(), page});
    ASSERT_EQ(built.nExitStatus, 0) << built.sErr;
    EXPECT_TRUE(job.sOut == built.sOut)
        << "the streams differ (" << job.sOut.size() << " and " << built.sOut.size() << " bytes)";
    EXPECT_EQ(job.sErr, built.sErr);

    const std::string stream = Dir().File("job.prn", job.sOut);
    const RunResult view = Run({"/usr/bin/inkview", stream, "--json"});
    EXPECT_EQ(view.nExitStatus, 0) << view.sErr;
    EXPECT_NE(view.sOut.find("300 dpi"), std::string::npos) << view.sOut;
}

// The installed CUPS filter reads the installed PPD and runs the installed
// engine beside it.
TEST_F(InstalledPackage, CupsFilterPrintsThroughThePackagedEngine) {
    cupstest::RasterPage page;  // a whole Letter sheet at Draft, a black square
    page.nDpi = 150;
    page.aPageSize[0] = 612;
    page.aPageSize[1] = 792;
    page.nWidth = 1275;
    page.nHeight = 1650;
    page.aRects.push_back({300, 300, 150, 150, {0, 0, 0}});
    const std::string raster = Dir().File("page.ras", MakeRaster({page}));
    const RunResult job =
        Run({"/usr/lib/cups/filter/rastertoqx", "1", "tester", "title", "1", "QnQuality=Draft"},
            raster, {"PPD=/usr/share/cups/model/quarnel/qx121.ppd"});
    ASSERT_EQ(job.nExitStatus, 0) << job.sErr;
    EXPECT_NE(job.sErr.find("PAGE: 1 1"), std::string::npos) << job.sErr;
    EXPECT_NE(job.sErr.find("/usr/bin/inkfilter"), std::string::npos) << job.sErr;
    const cupstest::StreamSummary summary = DecodeStream(job.sOut, Dir());
    ASSERT_EQ(summary.nStatus, 0) << summary.sErr;
    ASSERT_EQ(summary.aSheets.size(), 1u);
    EXPECT_NE(summary.aSheets[0].sResolution.find("150 dpi"), std::string::npos)
        << summary.aSheets[0].sResolution;
    EXPECT_GT(summary.aSheets[0].aDots[3], 0u);
}

// inkconfig rewrites the installed model's resource file (nothing else), and
// the next job of the installed inkfilter prints with the new setting.
TEST_F(InstalledPackage, InkconfigChangesTheSettingForTheNextJob) {
    const fs::path inf = kRoot / "qx121/inf";
    const std::string before = ReadFile(inf / "qnqx121rc");
    const RunResult change = Run({"/usr/bin/inkconfigqx121", "-reso", "Draft"});
    ASSERT_EQ(change.nExitStatus, 0) << change.sOut << change.sErr;

    const std::string after = ReadFile(inf / "qnqx121rc");
    EXPECT_NE(after.find("\nRResolution=Draft\n"), std::string::npos) << after;
    std::string expected = before;
    expected.replace(expected.find("RResolution=Fast"), 16, "RResolution=Draft");
    expected.replace(expected.find("Resolution=300"), 14, "Resolution=150");
    EXPECT_EQ(Trimmed(after), Trimmed(expected));
    EXPECT_EQ(qn::test::FileMode(inf / "qnqx121rc"), 0644u);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(inf)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"qnqx121func", "qnqx121paperinf", "qnqx121rc",
                                            "qnqx121rc.lock"}));

    const std::string page = TestPage("Letter", "Draft");
    const RunResult job = Run({"/usr/bin/inkfilter", "-pi", ModelFile("qx121", "paperinf"), "-rc",
                               ModelFile("qx121", "rc"), page});
    ASSERT_EQ(job.nExitStatus, 0) << job.sErr;
    const cupstest::StreamSummary summary = DecodeStream(job.sOut, Dir());
    ASSERT_EQ(summary.aSheets.size(), 1u) << summary.sErr;
    EXPECT_NE(summary.aSheets[0].sResolution.find("150 dpi"), std::string::npos)
        << summary.aSheets[0].sResolution;
}

// --- The Printer Application's service --------------------------------------

const fs::path kUnit = "/lib/systemd/system/quarnel-printer-app.service";
const std::string kApp = "/usr/sbin/quarnel-printer-app";

// The value of `key=` in the unit (its first line of that key).
std::string UnitValue(const std::string& unit, const std::string& key) {
    std::smatch match;
    const std::regex line("(^|\\n)" + key + "=([^\\n]*)");
    return std::regex_search(unit, match, line) ? match[2].str() : "";
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The server's local socket, through which the sub-commands reach it.
constexpr char kSocket[] = "/run/quarnel-printer-app.sock";

bool Accepts(const char* pszSocket) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", pszSocket);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The installed service as systemd starts it: the directories of
// StateDirectory= made, then ExecStart run (on a free port in place of the
// unit's, which the machine may be using). Its local socket and host name
// are the test's own: /run is a fresh tmpfs and the host name a namespace of
// this process, so nothing of the machine is touched.
class InstalledService {
  public:
    explicit InstalledService(const TempDir& dir) : dir_(dir) {}
    ~InstalledService() { Stop(); }

    bool Start(std::string* reason) {
        const std::string unit = ReadFile(kUnit);
        for (const std::string& name : Words(UnitValue(unit, "StateDirectory"))) {
            fs::create_directories("/var/lib/" + name);
            chmod(("/var/lib/" + name).c_str(), 0700);
        }
        std::vector<std::string> argv = Words(UnitValue(unit, "ExecStart"));
        argv.insert(argv.end(), {"-o", "server-port=" + std::to_string(test::FreeLoopbackPort())});
        server_ = std::make_unique<test::RunningProgram>(argv, dir_.File("server.log"));
        // A sub-command that finds no server starts one of its own, so the
        // service must take connections first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Accepts(kSocket)) {
            if (!server_->StillRunning() || std::chrono::steady_clock::now() > deadline) {
                *reason = "the service did not start: " + ReadFile(dir_.File("server.log"));
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    RunResult Command(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {kApp};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommand(argv);
    }

    // Waits for the job ("qx121-1") to end: its state in `jobs`.
    std::string WaitForJob(const std::string& printer, const std::string& job) const {
        const std::string id = job.substr(job.rfind('-') + 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            for (const std::string& line : Lines(Command({"jobs", "-d", printer}).sOut)) {
                const std::vector<std::string> words = Words(line);
                if (words.size() < 2 || words[0] != id) continue;
                if (words[1] != "pending" && words[1] != "processing" && words[1] != "held") {
                    return words[1];
                }
            }
            if (std::chrono::steady_clock::now() > deadline) return "unfinished";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // SIGTERM, as systemctl stop ends it; the server's wait status.
    int Stop() {
        if (!server_) return 0;
        server_->Signal(SIGTERM);
        const bool ended = server_->WaitForExit();
        const int status = ended ? server_->Finish() : -1;
        server_.reset();
        return status;
    }

  private:
    const TempDir& dir_;
    std::unique_ptr<test::RunningProgram> server_;
};

// A private /run and host name for this test process.
bool IsolateRunAndHostName(std::string* reason) {
    if (unshare(CLONE_NEWUTS) != 0 || mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
        *reason = std::string("no private /run and host name: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The unit passes systemd's own check; the service it starts keeps its
// state under /var/lib, takes a printer on a file device, prints a PDF
// through Ghostscript and the installed inkfilter as a sound A4 sheet, and
// has the printer again after a restart.
TEST_F(InstalledPackage, ServiceRunsAsItsUnitSaysAndKeepsItsPrinters) {
    if (access("/usr/bin/systemd-analyze", X_OK) == 0) {
        const RunResult verify = RunCommand({"systemd-analyze", "verify", kUnit.string()});
        EXPECT_EQ(verify.nExitStatus, 0) << verify.sOut << verify.sErr;
    } else if (RunningUnderCi()) {
        ADD_FAILURE() << "systemd-analyze is missing (package systemd): the unit is not checked";
    }
    const std::string unit = ReadFile(kUnit);
    EXPECT_EQ(Words(UnitValue(unit, "ExecStart")).at(0), kApp);
    EXPECT_EQ(UnitValue(unit, "WantedBy"), "multi-user.target");
    EXPECT_TRUE(
        fs::is_symlink("/etc/systemd/system/multi-user.target.wants/quarnel-printer-app.service"))
        << "postinst enables the service";

    std::string reason;
    ASSERT_TRUE(IsolateRunAndHostName(&reason)) << reason;
    const fs::path out = Dir().File("out");
    fs::create_directory(out);
    const std::string pdf = Dir().File("square.pdf");
    Output({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
            "-sOutputFile=" + pdf, "-c",
            "<</PageSize [595 842]>> setpagedevice 0 setgray "
            "72 72 moveto 144 0 rlineto 0 144 rlineto -144 0 rlineto closepath fill showpage"});
    {
        InstalledService service(Dir());
        ASSERT_TRUE(service.Start(&reason)) << reason;
        const RunResult add =
            service.Command({"add", "-d", "qx121", "-m", "qx121", "-v", "file://" + out.string()});
        ASSERT_EQ(add.nExitStatus, 0) << add.sOut << add.sErr;
        const RunResult submit =
            service.Command({"submit", "-d", "qx121", "-o", "media=iso_a4_210x297mm", pdf});
        ASSERT_EQ(submit.nExitStatus, 0) << submit.sOut << submit.sErr;
        EXPECT_EQ(service.WaitForJob("qx121", Trimmed(submit.sOut)), "completed");
        EXPECT_EQ(service.Stop(), 0) << ReadFile(Dir().File("server.log"));
    }
    const std::string state = "/var/lib/quarnel-printer-app/quarnel-printer-app.state";
    ASSERT_TRUE(fs::exists(state));
    EXPECT_NE(ReadFile(state).find("qx121"), std::string::npos);
    EXPECT_EQ(qn::test::FileMode("/var/lib/quarnel-printer-app"), 0700u);

    const fs::path job = out / "square.pdf.prn";
    ASSERT_TRUE(fs::exists(job)) << "the job's file is missing";
    const cupstest::StreamSummary summary = DecodeStream(ReadFile(job), Dir());
    ASSERT_EQ(summary.nStatus, 0) << summary.sErr;
    ASSERT_EQ(summary.aSheets.size(), 1u);
    EXPECT_NE(summary.aSheets[0].sPaper.find("A4"), std::string::npos) << summary.aSheets[0].sPaper;
    EXPECT_GT(summary.aSheets[0].aDots[3], 0u) << "the black square is missing";

    InstalledService restarted(Dir());
    ASSERT_TRUE(restarted.Start(&reason)) << reason;
    EXPECT_EQ(Trimmed(restarted.Command({"printers"}).sOut), "qx121");
}

}  // namespace
}  // namespace qn::packagetest
