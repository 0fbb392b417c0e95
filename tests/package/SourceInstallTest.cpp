// Installing from the sources into a prefix of one's own, as a user checks
// a build: a tree configured with a scratch prefix and nothing else set
// (the fixture source_install_build) installs every file, the CUPS driver
// included, below that prefix; its filter runs the engine installed beside
// it, also from a staged copy; an install with another prefix is refused
// before anything is written; and CUPS' own directories on this system are
// never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/package/PackageSupport.h"

namespace qn::packagetest {
namespace {

namespace fs = std::filesystem;
using cupstest::DecodeStream;
using cupstest::MakeRaster;

const fs::path kBuild = QN_SOURCE_INSTALL_DIR "/build";
const fs::path kPrefix = QN_SOURCE_INSTALL_DIR "/prefix";

// Names and modification times of everything in the system's CUPS
// directories and the model root.
std::map<std::string, fs::file_time_type> SystemCupsState() {
    std::map<std::string, fs::file_time_type> state;
    for (const char* dir :
         {"/usr/lib/cups/filter", "/usr/share/cups/model", "/usr/local/Quarnel"}) {
        if (!fs::exists(dir)) continue;
        state[dir] = fs::symlink_status(dir).type() == fs::file_type::directory
                         ? fs::last_write_time(dir)
                         : fs::file_time_type{};
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            state[entry.path().string()] =
                entry.is_symlink() ? fs::file_time_type{} : fs::last_write_time(entry.path());
        }
    }
    return state;
}

// One Letter page at Draft with a black square, as CUPS raster.
std::string DraftPage(const TempDir& dir) {
    cupstest::RasterPage page;
    page.nDpi = 150;
    page.aPageSize[0] = 612;
    page.aPageSize[1] = 792;
    page.nWidth = 1275;
    page.nHeight = 1650;
    page.aRects.push_back({300, 300, 150, 150, {0, 0, 0}});
    return dir.File("page.ras", MakeRaster({page}));
}

// rastertoqx at `filterDir` prints the page with the PPD of `ppdDir`; the
// engine it started, from its status lines.
std::string PrintThrough(const fs::path& filterDir, const fs::path& ppdDir, const TempDir& dir) {
    const RunResult job = RunCommand(
        {(filterDir / "rastertoqx").string(), "1", "tester", "title", "1", "QnQuality=Draft"},
        DraftPage(dir), {"PPD=" + (ppdDir / "qx121.ppd").string(), "TMPDIR=" + dir.File("")});
    EXPECT_EQ(job.nExitStatus, 0) << job.sErr;
    const cupstest::StreamSummary summary = DecodeStream(job.sOut, dir);
    EXPECT_EQ(summary.aSheets.size(), 1u) << summary.sErr;
    const std::string marker = "engine ";
    const std::size_t at = job.sErr.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t from = at + marker.size();
    return job.sErr.substr(from, job.sErr.find(' ', from) - from);
}

TEST(SourceInstall, EverythingGoesBelowTheScratchPrefix) {
    const auto systemBefore = SystemCupsState();
    fs::remove_all(kPrefix);
    const RunResult install = RunCommand({QN_CMAKE_COMMAND, "--install", kBuild.string()});
    ASSERT_EQ(install.nExitStatus, 0) << install.sOut << install.sErr;

    const std::vector<std::string> installed = Lines(ReadFile(kBuild / "install_manifest.txt"));
    EXPECT_GT(installed.size(), 200u);
    for (const std::string& path : installed) {
        EXPECT_EQ(path.rfind(kPrefix.string() + "/", 0), 0u) << path;
    }
    const fs::path filterDir = kPrefix / "lib/cups/filter";
    const fs::path ppdDir = kPrefix / "share/cups/model/quarnel";
    EXPECT_TRUE(fs::exists(filterDir / "rastertoqx"));
    std::size_t ppds = 0;
    for (const auto& entry : fs::directory_iterator(ppdDir))
        ppds += entry.path().extension() == ".ppd";
    EXPECT_EQ(ppds, Models().size());

    TempDir dir;
    EXPECT_EQ(PrintThrough(filterDir, ppdDir, dir), (kPrefix / "bin/inkfilter").string());
    EXPECT_EQ(SystemCupsState(), systemBefore) << "the system's CUPS tree was changed";
}

// A staged install (DESTDIR) is a tree of its own: its filter runs the
// engine staged beside it, not the one of the configured prefix.
TEST(SourceInstall, StagedFilterRunsTheStagedEngine) {
    TempDir dir;
    const fs::path stage = dir / "stage";
    const RunResult install = RunCommand({QN_CMAKE_COMMAND, "--install", kBuild.string()}, "",
                                         {"DESTDIR=" + stage.string()});
    ASSERT_EQ(install.nExitStatus, 0) << install.sOut << install.sErr;
    const fs::path staged = stage / kPrefix.relative_path();
    EXPECT_EQ(PrintThrough(staged / "lib/cups/filter", staged / "share/cups/model/quarnel", dir),
              (staged / "bin/inkfilter").string());
}

// The build has its prefix compiled in: another one is refused, with the
// way to install there, and nothing is written anywhere.
TEST(SourceInstall, AnotherPrefixIsRefusedBeforeAnythingIsWritten) {
    const auto systemBefore = SystemCupsState();
    TempDir dir;
    const fs::path other = dir / "other";
    const RunResult install =
        RunCommand({QN_CMAKE_COMMAND, "--install", kBuild.string(), "--prefix", other.string()});
    EXPECT_NE(install.nExitStatus, 0);
    // CMake wraps the message at blanks; read it as one line.
    std::string message;
    for (const char c : install.sOut + install.sErr) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!message.empty() && message.back() != ' ')) message += blank ? ' ' : c;
    }
    const std::vector<std::string> parts = {"configured for the install prefix " + kPrefix.string(),
                                            "cannot be installed with the prefix " + other.string(),
                                            "-DCMAKE_INSTALL_PREFIX=" + other.string(),
                                            "DESTDIR=", "Nothing was installed."};
    for (const std::string& part : parts) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " not in:\n" << message;
    }
    EXPECT_EQ(message.find("Installing:"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(SystemCupsState(), systemBefore) << "the system's CUPS tree was changed";
}

}  // namespace
}  // namespace qn::packagetest
