// The Debian package as a user gets it: its control fields, its
// configuration files, every file it holds, and its programs unpacked with
// dpkg-deb and run from the unpacked tree.
//
// The programs have their paths compiled in (/usr/bin/inkfilter, the model
// files under /usr/local/Quarnel/Printer, the PPDs under /usr/share/cups),
// so they are run where those paths lead into the unpacked tree: in a mount
// namespace of their own, the unpacked /usr is laid over the system's (a
// read-only overlay, the unpacked files in front) and the unpacked
// /usr/local is bound over /usr/local, writable. Whatever the programs write
// lands in the test's temporary directory; the system's own tree is never
// changed, and the test checks that.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::packagetest {
namespace {

namespace fs = std::filesystem;
using cupstest::DecodeStream;
using cupstest::InkfilterPath;
using cupstest::MakeRaster;
using cupstest::ReadFile;
using cupstest::RunCommand;
using cupstest::RunningUnderCi;
using cupstest::RunResult;
using cupstest::TempDir;
using cupstest::WriteFile;

constexpr char kPackage[] = QN_PACKAGE_NAME;
const fs::path kRoot = "/usr/local/Quarnel/Printer";  // the programs' model root

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A command that must succeed; its standard output.
std::string Output(const std::vector<std::string>& argv) {
    const RunResult result = RunCommand(argv);
    if (result.nExitStatus != 0) {
        throw std::runtime_error(argv.front() + " failed (" + std::to_string(result.nExitStatus) +
                                 "): " + result.sErr);
    }
    return result.sOut;
}

std::string Architecture() {
    return Trimmed(Output({"dpkg", "--print-architecture"}));
}

// The file `make package` writes for this version on this machine.
fs::path PackagePath() {
    return fs::path(QN_PACKAGE_BUILD_DIR) /
           (std::string(kPackage) + "_" + QN_PACKAGE_VERSION + "_" + Architecture() + ".deb");
}

// The model directories ("qx101" ...), as the build writes the models' files.
std::vector<std::string> Models() {
    std::vector<std::string> models;
    for (const auto& entry : fs::directory_iterator(fs::path(QN_BINARY_DIR) / "data/models")) {
        models.push_back(entry.path().filename().string());
    }
    std::sort(models.begin(), models.end());
    return models;
}

std::string ModelFile(const std::string& model, const std::string& suffix) {
    return (kRoot / model / "inf" / ("qn" + model + suffix)).string();
}

std::map<std::string, std::string> ControlFields() {
    std::map<std::string, std::string> fields;
    std::string name;
    for (const std::string& line : Lines(Output({"dpkg-deb", "-f", PackagePath().string()}))) {
        if (!line.empty() && line[0] == ' ') {
            fields[name] += "\n" + line;
        } else if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
            name = line.substr(0, colon);
            fields[name] = line.substr(colon + 2);
        }
    }
    return fields;
}

// The package names of a relation field ("a (>= 1), b"), with their versions.
std::map<std::string, std::string> Relations(const std::string& field) {
    std::map<std::string, std::string> relations;
    std::istringstream in(field);
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        const std::size_t space = item.find(' ');
        relations[item.substr(0, space)] = space == std::string::npos ? "" : item.substr(space + 1);
    }
    return relations;
}

// The packages installed here that own files matching a dpkg -S pattern.
std::set<std::string> Owners(const std::string& pattern) {
    std::set<std::string> owners;
    for (const std::string& line : Lines(Output({"dpkg", "-S", pattern}))) {
        if (line.rfind("diversion ", 0) == 0) continue;
        std::istringstream names(line.substr(0, line.find(": ")));
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            owners.insert(name.substr(0, name.find(':')));
        }
    }
    return owners;
}

// One entry of `dpkg-deb -c`: "-rw-r--r-- root/root 325 2026-12-18 20:56 ./usr/...".
struct Entry {
    std::string sMode;
    std::string sOwner;
    std::string sLinkTarget;
};

std::map<std::string, Entry> Contents() {
    std::map<std::string, Entry> contents;
    for (const std::string& line : Lines(Output({"dpkg-deb", "-c", PackagePath().string()}))) {
        std::istringstream in(line);
        Entry entry;
        std::string size, date, time, path;
        in >> entry.sMode >> entry.sOwner >> size >> date >> time >> path;
        if (std::string arrow; in >> arrow && arrow == "->") in >> entry.sLinkTarget;
        if (path.rfind("./", 0) == 0) path.erase(0, 1);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        contents[path] = entry;
    }
    return contents;
}

std::string Gunzipped(const fs::path& path) {
    return Output({"gzip", "-dc", path.string()});
}

class DebianPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(PackagePath()))
            << PackagePath()
            << " is missing: the fixture package_build (tools/package.sh) makes it";
    }
};

// --- Control fields ---------------------------------------------------------

TEST_F(DebianPackage, ControlFieldsNameTheDriverItsVersionAndArchitecture) {
    std::map<std::string, std::string> fields = ControlFields();
    EXPECT_EQ(fields["Package"], kPackage);
    EXPECT_EQ(fields["Version"], QN_PACKAGE_VERSION);
    EXPECT_EQ(fields["Architecture"], Architecture());
    EXPECT_EQ(fields["Section"], "text");
    EXPECT_EQ(fields["Priority"], "optional");
    EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
    EXPECT_EQ(fields["Description"].rfind("driver for the Quarnel QX101 to QX141", 0), 0u)
        << fields["Description"];
    EXPECT_NE(fields["Description"].find("\n "), std::string::npos) << "no long description";
    EXPECT_GT(std::stoi(fields["Installed-Size"]), 0);
}

// Depends holds exactly the packages of the shared libraries the package's
// programs load, each with the version it needs, and the packages of the
// CUPS route.
TEST_F(DebianPackage, DependsOnWhatItsProgramsLoadAndWhatTheCupsRouteRuns) {
    std::map<std::string, std::string> fields = ControlFields();
    const std::map<std::string, std::string> depends = Relations(fields["Depends"]);

    TempDir dir;
    Output({"dpkg-deb", "-x", PackagePath().string(), dir.File("root")});
    const std::string multiarch = Trimmed(Output({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"}));
    std::set<std::string> libraryPackages;
    std::set<std::string> sonames;
    int programs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "root")) {
        if (entry.is_symlink() || !entry.is_regular_file() ||
            ReadFile(entry.path())
                    .compare(0, 4,
                             "\x7f"
                             "ELF") != 0) {
            continue;
        }
        ++programs;
        for (const std::string& line : Lines(Output({"readelf", "-d", entry.path().string()}))) {
            const std::size_t open = line.find("(NEEDED)");
            if (open == std::string::npos) continue;
            const std::size_t from = line.find('[') + 1;
            sonames.insert(line.substr(from, line.find(']') - from));
        }
    }
    for (const std::string& soname : sonames) {
        const std::set<std::string> owners = Owners("*/" + multiarch + "/" + soname);
        ASSERT_EQ(owners.size(), 1u) << soname;
        libraryPackages.insert(*owners.begin());
    }
    EXPECT_EQ(programs, 4) << "inkfilter, inkconfig, inkview, rastertoqx";

    // The route a document takes: the scheduler starts the renderers, which
    // turn it into the CUPS raster the PPDs ask for, and then rastertoqx.
    const std::string ppd =
        ReadFile(dir / "root/usr/share/cups/model/quarnel" / (Models().front() + ".ppd"));
    EXPECT_NE(ppd.find("*cupsFilter2: \"application/vnd.cups-raster "), std::string::npos);
    const std::set<std::string> cupsRoute = {"cups-daemon", "cups-filters", "ghostscript"};
    const char* routeFiles[] = {
        "/usr/sbin/cupsd",                     // runs the filters
        "/usr/lib/cups/filter/pdftopdf",       // every document's first step
        "/usr/lib/cups/filter/gstoraster",     // PDF and PostScript to raster
        "/usr/lib/cups/filter/imagetoraster",  // pictures
        "/usr/lib/cups/filter/texttopdf",      // text
        "/usr/bin/gs",                         // gstoraster's renderer
    };
    std::string routeDepends;
    for (const std::string& name : cupsRoute) {
        routeDepends += Output({"dpkg-query", "-W", "-f=${Depends}, ", name});
    }
    const std::map<std::string, std::string> routeClosure = Relations(routeDepends);
    for (const char* file : routeFiles) {
        for (const std::string& owner : Owners(file)) {
            EXPECT_TRUE(cupsRoute.count(owner) > 0 || routeClosure.count(owner) > 0)
                << file << " comes from " << owner << ", which Depends does not bring";
        }
    }

    std::set<std::string> expected = libraryPackages;
    expected.insert(cupsRoute.begin(), cupsRoute.end());
    std::set<std::string> declared;
    for (const auto& [name, version] : depends) {
        declared.insert(name);
        if (libraryPackages.count(name) > 0) {
            EXPECT_EQ(version.rfind("(>= ", 0), 0u) << name << " has no lowest version";
        }
    }
    EXPECT_EQ(declared, expected) << "Depends: " << fields["Depends"];
    EXPECT_EQ(fields["Recommends"], "cups-client");
}

// The models' resource files are configuration files; the rest of the tree
// is the driver's own. md5sums covers every file, and postrm is a script
// the shell accepts.
TEST_F(DebianPackage, ResourceFilesAreConfigurationFiles) {
    TempDir dir;
    Output({"dpkg-deb", "-e", PackagePath().string(), dir.File("control")});
    std::vector<std::string> expected;
    for (const std::string& model : Models()) expected.push_back(ModelFile(model, "rc"));
    EXPECT_EQ(Lines(ReadFile(dir / "control/conffiles")), expected);
    EXPECT_EQ(expected.size(), family::kModels.size());

    EXPECT_EQ(qn::test::FileMode(dir / "control/postrm"), 0755u);
    EXPECT_EQ(RunCommand({"sh", "-n", dir.File("control/postrm")}).nExitStatus, 0);
    const std::string postrm = ReadFile(dir / "control/postrm");
    EXPECT_NE(postrm.find("root=\"" + kRoot.string() + "\""), std::string::npos);
    for (const std::string& model : Models()) {
        EXPECT_NE(postrm.find(model), std::string::npos) << model << " is not cleaned up";
    }

    Output({"dpkg-deb", "-x", PackagePath().string(), dir.File("root")});
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "root")) {
        files += entry.is_regular_file() && !entry.is_symlink() ? 1 : 0;
    }
    EXPECT_EQ(Lines(ReadFile(dir / "control/md5sums")).size(), files);
    const RunResult check = RunCommand({"sh", "-c", "cd \"$1\" && md5sum --check --quiet \"$2\"",
                                        "sh", dir.File("root"), dir.File("control/md5sums")});
    EXPECT_EQ(check.nExitStatus, 0) << check.sOut << check.sErr;
}

// --- The files --------------------------------------------------------------

// Every file of the driver, nothing else, with its mode, all owned by root.
TEST_F(DebianPackage, HoldsEveryFileOfTheDriverAndNothingElse) {
    const std::string program = "-rwxr-xr-x";
    const std::string data = "-rw-r--r--";
    std::map<std::string, Entry> expected = {
        {"/usr/bin/inkfilter", {program, "root/root", ""}},
        {"/usr/bin/inkconfig", {program, "root/root", ""}},
        {"/usr/bin/inkview", {program, "root/root", ""}},
        {"/usr/lib/cups/filter/rastertoqx", {program, "root/root", ""}},
        {"/usr/share/man/man1/inkfilter.1.gz", {data, "root/root", ""}},
        {"/usr/share/man/man1/inkconfig.1.gz", {data, "root/root", ""}},
        {"/usr/share/man/man1/inkview.1.gz", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/copyright", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/changelog.gz", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/README.md.gz", {data, "root/root", ""}},
        {"/usr/share/lintian/overrides/quarnel-qx-driver", {data, "root/root", ""}},
    };
    const std::string link = "lrwxrwxrwx";
    for (const std::string& model : Models()) {
        expected["/usr/bin/inkconfig" + model] = {link, "root/root", "inkconfig"};
        expected["/usr/share/man/man1/inkconfig" + model + ".1.gz"] = {link, "root/root",
                                                                       "inkconfig.1.gz"};
        expected["/usr/share/cups/model/quarnel/" + model + ".ppd"] = {data, "root/root", ""};
        for (const char* suffix : {"func", "rc", "paperinf"}) {
            expected[ModelFile(model, suffix)] = {data, "root/root", ""};
        }
    }

    std::set<std::string> directories;
    for (const auto& [path, entry] : expected) {
        for (fs::path dir = fs::path(path).parent_path(); dir != "/"; dir = dir.parent_path()) {
            directories.insert(dir.string());
        }
    }
    std::map<std::string, Entry> contents = Contents();
    for (const std::string& dir : directories) {
        ASSERT_EQ(contents.count(dir), 1u) << dir;
        EXPECT_EQ(contents[dir].sMode, "drwxr-xr-x") << dir;
        EXPECT_EQ(contents[dir].sOwner, "root/root") << dir;
        contents.erase(dir);
    }
    contents.erase("/");
    std::vector<std::string> missing, extra, wrong;
    for (const auto& [path, entry] : expected) {
        const auto found = contents.find(path);
        if (found == contents.end()) {
            missing.push_back(path);
        } else if (found->second.sMode != entry.sMode || found->second.sOwner != entry.sOwner ||
                   found->second.sLinkTarget != entry.sLinkTarget) {
            wrong.push_back(path + " " + found->second.sMode + " " + found->second.sOwner + " " +
                            found->second.sLinkTarget);
        }
    }
    for (const auto& [path, entry] : contents) {
        if (expected.count(path) == 0) extra.push_back(path);
    }
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "not expected: " << ::testing::PrintToString(extra);
    EXPECT_TRUE(wrong.empty()) << "mode, owner or link: " << ::testing::PrintToString(wrong);
}

// The model files and PPDs are the build's, the documents the tree's, and
// the manual pages were made with the package's paths.
TEST_F(DebianPackage, FilesAreTheDriversOwn) {
    TempDir dir;
    const fs::path root = dir / "root";
    Output({"dpkg-deb", "-x", PackagePath().string(), root.string()});
    const fs::path data = fs::path(QN_BINARY_DIR) / "data";
    for (const std::string& model : Models()) {
        for (const char* suffix : {"func", "rc", "paperinf"}) {
            const std::string name = "qn" + model + suffix;
            EXPECT_EQ(ReadFile(root.string() + ModelFile(model, suffix)),
                      ReadFile(data / "models" / model / "inf" / name))
                << name;
        }
        EXPECT_EQ(ReadFile(root / "usr/share/cups/model/quarnel" / (model + ".ppd")),
                  ReadFile(data / "ppd" / (model + ".ppd")))
            << model;
    }

    const fs::path source = QN_SOURCE_DIR;
    const fs::path doc = root / "usr/share/doc" / kPackage;
    EXPECT_EQ(Gunzipped(doc / "README.md.gz"), ReadFile(source / "README.md"));
    EXPECT_EQ(Gunzipped(doc / "changelog.gz"), ReadFile(source / "packaging/changelog"));
    EXPECT_EQ(ReadFile(doc / "copyright"), ReadFile(source / "packaging/copyright"));
    EXPECT_EQ(ReadFile(root / "usr/share/lintian/overrides" / kPackage),
              ReadFile(source / "packaging/lintian-overrides"));

    // Paths in the pages may break after each slash ("\:").
    const std::string installedRoot = "/\\:usr/\\:local/\\:Quarnel/\\:Printer/qx";
    for (const char* page : {"inkfilter", "inkconfig", "inkview"}) {
        const std::string text =
            Gunzipped(root / "usr/share/man/man1" / (std::string(page) + ".1.gz"));
        EXPECT_NE(text.find("\n.TH "), std::string::npos) << page;
        if (std::string(page) != "inkview") {
            EXPECT_NE(text.find(installedRoot), std::string::npos) << page;
            EXPECT_EQ(text.find("/\\:stage/"), std::string::npos) << page;
        }
    }
    EXPECT_NE(Gunzipped(root / "usr/share/man/man1/inkconfig.1.gz").find("/\\:usr/bin/inkconfig"),
              std::string::npos);
}

// --- The unpacked programs --------------------------------------------------

enum class Namespace { None, Root, User };

// How this machine gives a process a mount namespace of its own: as root, or
// as an unprivileged user mapped to root in a user namespace.
Namespace AvailableNamespace() {
    static const Namespace available = [] {
        if (RunCommand({"unshare", "--mount", "true"}).nExitStatus == 0) return Namespace::Root;
        if (RunCommand({"unshare", "--map-root-user", "--mount", "true"}).nExitStatus == 0) {
            return Namespace::User;
        }
        return Namespace::None;
    }();
    return available;
}

// What the programs could change on the system if the namespace leaked.
std::string SystemState() {
    std::string state;
    for (const char* path : {"/usr/local/Quarnel", "/usr/bin/inkfilter", "/usr/bin/inkconfigqx121",
                             "/usr/lib/cups/filter/rastertoqx"}) {
        state += std::string(path) + (fs::exists(path) ? " exists\n" : " absent\n");
    }
    const std::string rc = ModelFile("qx121", "rc");
    if (fs::exists(rc)) state += ReadFile(rc);
    return state;
}

class UnpackedPackage : public DebianPackage {
  protected:
    void SetUp() override {
        DebianPackage::SetUp();
        if (AvailableNamespace() == Namespace::None) {
            const char* reason =
                "no mount namespace can be made here (unshare --mount as root, or unshare "
                "--map-root-user --mount): the unpacked programs cannot be run at their paths";
            if (RunningUnderCi()) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        const std::string path = m_dir.Path().string();
        ASSERT_EQ(path.find_first_of(":,"), std::string::npos) << "an overlay cannot use " << path;
        fs::create_directory(m_dir / "tmp");
        Output({"dpkg-deb", "-x", PackagePath().string(), Root().string()});
        m_systemBefore = SystemState();
    }
    void TearDown() override {
        if (!m_systemBefore.empty()) {
            EXPECT_EQ(SystemState(), m_systemBefore) << "the system's tree was changed";
        }
    }

    fs::path Root() const { return m_dir / "root"; }
    const TempDir& Dir() const { return m_dir; }

    // Runs an unpacked program by its installed path, TMPDIR in the test's
    // directory.
    RunResult RunUnpacked(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                          std::vector<std::string> env = {}) const {
        std::vector<std::string> command = {"unshare", "--mount"};
        if (AvailableNamespace() == Namespace::User) command.push_back("--map-root-user");
        command.insert(command.end(),
                       {"sh", "-c",
                        "set -e\n"
                        "mount -t overlay quarnel-package -o \"lowerdir=$1/usr:/usr\" /usr\n"
                        "mount --bind \"$1/usr/local\" /usr/local\n"
                        "shift\n"
                        "exec \"$@\"",
                        "sh", Root().string()});
        command.insert(command.end(), argv.begin(), argv.end());
        env.push_back("TMPDIR=" + m_dir.File("tmp"));
        return RunCommand(command, stdinPath, env);
    }

    // One page of the printable size of the paper and resolution, from the
    // unpacked paper information.
    std::string TestPage(const std::string& paper, const std::string& resolution) const {
        const std::string page = m_dir.File("page-" + resolution + ".ppm");
        Output({QN_TESTPAGE, "--paperinf", Root().string() + ModelFile("qx121", "paperinf"),
                "--paper", paper, "--resolution", resolution, "--pattern", "chart", "-o", page});
        return page;
    }

  private:
    TempDir m_dir;
    std::string m_systemBefore;
};

struct UsageCase {
    std::vector<std::string> argv;
    int nStatus;
    const char* pszText;  // in standard output or error
};

TEST_F(UnpackedPackage, ProgramsTellHowToUseThem) {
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
        const RunResult result = RunUnpacked(c.argv);
        EXPECT_EQ(result.nExitStatus, c.nStatus) << c.argv.front() << ": " << result.sErr;
        EXPECT_NE((result.sOut + result.sErr).find(c.pszText), std::string::npos)
            << c.argv.front() << ":\n"
            << result.sOut << result.sErr;
    }
}

// The packaged inkfilter, given the packaged model files, prints exactly the
// bytes of the tested build's inkfilter, and the packaged inkview reads them.
TEST_F(UnpackedPackage, PrintsAJobByteForByteAsTheBuild) {
    const std::string page = TestPage("Letter", "Fast");  // the model's default settings
    const RunResult job = RunUnpacked({"/usr/bin/inkfilter", "-pi", ModelFile("qx121", "paperinf"),
                                       "-rc", ModelFile("qx121", "rc"), page});
    ASSERT_EQ(job.nExitStatus, 0) << job.sErr;
    const fs::path data = fs::path(QN_BINARY_DIR) / "data/models/qx121/inf";
    const RunResult built = RunCommand({InkfilterPath(), "-pi", (data / "qnqx121paperinf").string(),
                                        "-rc", (data / "qnqx121rc").string(), page});
    ASSERT_EQ(built.nExitStatus, 0) << built.sErr;
    EXPECT_TRUE(job.sOut == built.sOut)
        << "the streams differ (" << job.sOut.size() << " and " << built.sOut.size() << " bytes)";
    EXPECT_EQ(job.sErr, built.sErr);

    const std::string stream = Dir().File("job.prn", job.sOut);
    const RunResult view = RunUnpacked({"/usr/bin/inkview", stream, "--json"});
    EXPECT_EQ(view.nExitStatus, 0) << view.sErr;
    EXPECT_NE(view.sOut.find("300 dpi"), std::string::npos) << view.sOut;
}

// The packaged CUPS filter reads the packaged PPD and runs the packaged
// engine by its installed path.
TEST_F(UnpackedPackage, CupsFilterPrintsThroughThePackagedEngine) {
    cupstest::RasterPage page;  // a whole Letter sheet at Draft, a black square
    page.nDpi = 150;
    page.aPageSize[0] = 612;
    page.aPageSize[1] = 792;
    page.nWidth = 1275;
    page.nHeight = 1650;
    page.aRects.push_back({300, 300, 150, 150, {0, 0, 0}});
    const std::string raster = Dir().File("page.ras", MakeRaster({page}));
    const RunResult job = RunUnpacked(
        {"/usr/lib/cups/filter/rastertoqx", "1", "tester", "title", "1", "QnQuality=Draft"}, raster,
        {"PPD=/usr/share/cups/model/quarnel/qx121.ppd"});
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

// inkconfig rewrites the unpacked model's resource file (nothing else), and
// the next job of the unpacked inkfilter prints with the new setting.
TEST_F(UnpackedPackage, InkconfigChangesTheSettingForTheNextJob) {
    const fs::path inf = Root() / "usr/local/Quarnel/Printer/qx121/inf";
    const std::string before = ReadFile(inf / "qnqx121rc");
    const RunResult change = RunUnpacked({"/usr/bin/inkconfigqx121", "-reso", "Draft"});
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
    const RunResult job = RunUnpacked({"/usr/bin/inkfilter", "-pi", ModelFile("qx121", "paperinf"),
                                       "-rc", ModelFile("qx121", "rc"), page});
    ASSERT_EQ(job.nExitStatus, 0) << job.sErr;
    const cupstest::StreamSummary summary = DecodeStream(job.sOut, Dir());
    ASSERT_EQ(summary.aSheets.size(), 1u) << summary.sErr;
    EXPECT_NE(summary.aSheets[0].sResolution.find("150 dpi"), std::string::npos)
        << summary.aSheets[0].sResolution;
}

// --- lintian ----------------------------------------------------------------

// Every error and warning lintian reports is either fixed or overridden with
// its reason in packaging/lintian-overrides.
TEST_F(DebianPackage, LintianReportsNoErrorOrWarning) {
    if (RunCommand({"sh", "-c", "command -v lintian"}).nExitStatus != 0) {
        GTEST_SKIP() << "lintian is not installed: the package is not linted";
    }
    const RunResult lint =
        RunCommand({"lintian", "--fail-on", "error,warning", PackagePath().string()}, "", {}, 240);
    EXPECT_EQ(lint.nExitStatus, 0) << lint.sOut << lint.sErr;
}

}  // namespace
}  // namespace qn::packagetest
