// The package installed with dpkg, as a user installs it, in an overlay of
// this system (SystemOverlay): the model root its postinst lays out, and its
// programs run by their installed paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/package/PackageSupport.h"
#include "tests/package/SystemOverlay.h"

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

}  // namespace
}  // namespace qn::packagetest
