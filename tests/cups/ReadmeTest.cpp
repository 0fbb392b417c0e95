// The README's CUPS sections followed as they are written, in a private
// cupsd: each command of the section's shell block runs as a user would
// type it, with the system's paths (CUPS' configuration and log, the
// output files) standing for the private scheduler's, and what the section
// promises is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "family/FamilyLookups.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/PrivateCups.h"

#if !defined(QN_SOURCE_DIR) || !defined(QN_PRINTER_ROOT) || !defined(QN_STAGE_BIN)
#error "QN_SOURCE_DIR, QN_PRINTER_ROOT and QN_STAGE_BIN must name the trees"
#endif

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

// The commands of the first shell block after `heading`, comments cut.
std::vector<std::string> ReadmeCommands(const std::string& heading) {
    std::ifstream in(std::string(QN_SOURCE_DIR) + "/README.md");
    std::vector<std::string> commands;
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (!inSection) {
            inSection = line == heading;
            continue;
        }
        if (line.starts_with("```")) {
            if (inBlock) break;
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        const std::size_t comment = line.find("  #");
        if (comment != std::string::npos) line.erase(comment);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) commands.push_back(line);
    }
    return commands;
}

// The whole first shell block after `heading`, as one script.
std::string ReadmeScript(const std::string& heading) {
    std::string script;
    for (const std::string& line : ReadmeCommands(heading)) script += line + "\n";
    return script;
}

std::string Replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& places) {
    for (const auto& [from, to] : places) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// A shell in which sudo runs the command as the user (the tests run as
// root), the programs of `bin` coming first.
RunResult RunAsUser(const std::string& script, const std::string& bin, const TempDir& tools,
                    const std::vector<std::string>& environment = {}) {
    if (!fs::exists(tools / "sudo")) {
        WriteFile(tools / "sudo", "#!/bin/sh\nexec \"$@\"\n");
        fs::permissions(tools / "sudo", fs::perms::owner_all);
    }
    std::vector<std::string> env = environment;
    env.push_back("PATH=" + tools.Path().string() + ":" + bin + ":" + getenv("PATH"));
    return RunCommand({"sh", "-e", "-c", script}, "", env);
}

class Readme : public PrivateCupsTest {
  protected:
    // Runs a README command on a machine where CUPS is the private
    // scheduler: the paths of `places` stand for the private ones, and the
    // programs of the build come first.
    RunResult Follow(const std::string& command,
                     const std::vector<std::pair<std::string, std::string>>& places) {
        return RunAsUser(Replaced(command, places), fs::path(InkviewPath()).parent_path().string(),
                         tools_, {"CUPS_SERVER=" + cups_.Socket()});
    }

    // lpstat -o, again until it lists no job, as the section says to wait.
    bool WaitUntilPrinted(const std::string& command,
                          const std::vector<std::pair<std::string, std::string>>& places,
                          std::string* out) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            const RunResult r = Follow(command, places);
            *out = r.sOut + r.sErr;
            if (r.nExitStatus == 0 && r.sOut.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    TempDir tools_;  // sudo
};

TEST_F(Readme, TryItWithoutAPrinter) {
    const std::vector<std::string> commands = ReadmeCommands("### Try it without a printer");
    ASSERT_GE(commands.size(), 5u) << "the README's section has moved";
    TempDir pictures;
    const std::string printed = (cups_.Dir() / "out" / "qx121.prn").string();
    // In this order: the longer paths first.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"/etc/cups/cups-files.conf", cups_.FilesConf()},
        {"/var/tmp/qx121.prn", printed},
        {"/tmp/qx121", (pictures / "qx121").string()}};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        if (command.find("systemctl restart cups") != std::string::npos) {
            std::string reason;
            ASSERT_TRUE(cups_.Restart(&reason)) << reason;
            continue;
        }
        if (command.starts_with("lpstat -o")) {
            std::string out;
            ASSERT_TRUE(WaitUntilPrinted(command, places, &out)) << out << cups_.ErrorLog();
            continue;
        }
        const RunResult r = Follow(command, places);
        ASSERT_EQ(r.nExitStatus, 0) << r.sOut << r.sErr;
        if (command.find("inkview") != std::string::npos) {
            EXPECT_NE(r.sOut.find("A4"), std::string::npos) << r.sOut;
        }
    }
    // The test page, printed into the file at Draft on A4, and its pictures.
    const StreamSummary view = DecodeStream(ReadFile(printed), pictures);
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    ASSERT_EQ(view.aSheets.size(), 1u);
    EXPECT_EQ(view.aSheets[0].sPaper, "A4");
    EXPECT_EQ(std::strtol(view.aSheets[0].sPrintMode.c_str(), nullptr, 16) & 0x0F00, 0x100)
        << "Draft, for print-quality=3: " << view.aSheets[0].sPrintMode;
    EXPECT_TRUE(fs::exists(pictures / "qx121-p1-print.png"));
}

// The troubleshooting section's commands on a queue QX121 as the README adds
// it: the queue's state, debug logging switched on and off with cupsctl,
// and the filter's lines in CUPS' log, which say how it set the options.
TEST_F(Readme, WhenAJobDoesNotPrint) {
    const std::vector<std::string> commands = ReadmeCommands("### When a job does not print");
    ASSERT_GE(commands.size(), 4u) << "the README's section has moved";
    ASSERT_TRUE(cups_.AddQueue("QX121", "qx121", {"PageSize=A6"}));
    const std::string pdf =
        WriteDocument("document.pdf", ReadFile("/usr/share/cups/data/default-testpage.pdf"));
    const std::vector<std::pair<std::string, std::string>> places = {
        {"/var/log/cups/error_log", cups_.ErrorLogPath()}, {"document.pdf", pdf}};
    std::string log;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        if (command.find("cupsctl") != std::string::npos) {
            // cupsctl rewrites cupsd.conf with the system's Listen addresses
            // (port 631, /run/cups), which a private scheduler must not take;
            // it logs at debug level from its start instead.
            EXPECT_TRUE(command == "sudo cupsctl --debug-logging" ||
                        command == "sudo cupsctl --no-debug-logging")
                << "a setting the private scheduler does not stand in for";
            EXPECT_NE(ReadFile(cups_.Dir() / "conf" / "cupsd.conf").find("LogLevel debug\n"),
                      std::string::npos);
            continue;
        }
        if (command.find("grep") != std::string::npos) {
            // Once the job has printed.
            std::string out;
            ASSERT_TRUE(WaitUntilPrinted("lpstat -o QX121", places, &out)) << out;
        }
        const RunResult r = Follow(command, places);
        ASSERT_EQ(r.nExitStatus, 0) << r.sOut << r.sErr << cups_.ErrorLog();
        if (command.starts_with("lpstat -p")) {
            EXPECT_NE(r.sOut.find("printer QX121 is idle"), std::string::npos) << r.sOut;
        }
        if (command.find("grep") != std::string::npos) log = r.sOut;
    }
    EXPECT_NE(log.find("rastertoqx: print-quality=5 stands for QnQuality=Highest"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("rastertoqx: QnQuality=Highest sets RResolution=Highest"), std::string::npos)
        << log;
}

// The engine's section: the settings made with inkconfig in the installed
// model tree (put back afterwards), a PDF rendered by Ghostscript at the
// printable size the paper information gives, and inkfilter's stream in
// place of the printer's device: one A4 page at Normal, with ink on it.
TEST(ReadmeEngine, PrintingARealDocument) {
    const std::string script = ReadmeScript("### Printing a real document");
    ASSERT_NE(script.find("inkfilter"), std::string::npos) << "the README's section has moved";
    const fs::path rc = fs::path(QN_PRINTER_ROOT) / "qx121/inf/qnqx121rc";
    const std::string installed = ReadFile(rc);
    struct PutBack {
        fs::path path;
        std::string text;
        ~PutBack() { WriteFile(path, text); }
    } putBack{rc, installed};

    TempDir dir;
    const std::string printer = dir.File("lp0");
    const std::string document = dir.File("document.pdf");
    WriteFile(document, ReadFile("/usr/share/cups/data/default-testpage.pdf"));
    TempDir tools;
    const RunResult r = RunAsUser(Replaced(script, {{"/usr/local/Quarnel/Printer", QN_PRINTER_ROOT},
                                                    {"document.pdf", document},
                                                    {"/dev/usb/lp0", printer}}),
                                  QN_STAGE_BIN, tools);
    ASSERT_EQ(r.nExitStatus, 0) << r.sOut << r.sErr;

    const StreamSummary view = DecodeStream(ReadFile(printer), dir);
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    ASSERT_EQ(view.aSheets.size(), 1u);
    const SheetSummary& sheet = view.aSheets[0];
    EXPECT_EQ(sheet.sPaper, "A4");
    EXPECT_EQ(std::strtol(sheet.sPrintMode.c_str(), nullptr, 16) & 0x0F00,
              family::FindQuality("Normal")->wBaseMode & 0x0F00)
        << sheet.sPrintMode;
    EXPECT_GT(sheet.aDots[0] + sheet.aDots[1] + sheet.aDots[2] + sheet.aDots[3], 0u);
    EXPECT_TRUE(sheet.aWarnings.empty()) << sheet.aWarnings[0];
}

}  // namespace
}  // namespace qn::cupstest
