// The Debian package as it is built: its control fields, its maintainer
// scripts, every file it holds, and lintian's verdict. The package installed
// for real is tested in InstalledPackageTest.cpp and LifeCycleTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/package/PackageSupport.h"

namespace qn::packagetest {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(programs, 5) << "inkfilter, inkconfig, inkview, rastertoqx, quarnel-printer-app";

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

    // The maintainer scripts keep the resource files with ucf, which asks
    // through debconf.
    std::set<std::string> expected = libraryPackages;
    expected.insert(cupsRoute.begin(), cupsRoute.end());
    expected.insert({"ucf", "debconf"});
    EXPECT_EQ(depends.at("debconf"), "(>= 0.5) | debconf-2.0");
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

// dpkg itself keeps one configuration file of the package, the Printer
// Application's PAM service (the resource files live under /usr/local,
// which the maintainer scripts fill with ucf), the scripts are shell scripts
// for every model that also look after the application's service, and
// md5sums covers every file.
TEST_F(DebianPackage, MaintainerScriptsServeEveryModel) {
    TempDir dir;
    Output({"dpkg-deb", "-e", PackagePath().string(), dir.File("control")});
    EXPECT_EQ(ReadFile(dir / "control/conffiles"), "/etc/pam.d/quarnel-printer-app\n");
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const fs::path path = dir / "control" / script;
        ASSERT_TRUE(fs::exists(path)) << script;
        EXPECT_EQ(qn::test::FileMode(path), 0755u) << script;
        EXPECT_EQ(RunCommand({"sh", "-n", path.string()}).nExitStatus, 0) << script;
        EXPECT_NE(ReadFile(path).find("quarnel-printer-app.service"), std::string::npos) << script;
    }
    for (const char* script : {"postinst", "postrm"}) {
        const std::string text = ReadFile(dir / "control" / script);
        EXPECT_NE(text.find("root=\"" + kRoot.string() + "\""), std::string::npos) << script;
        std::string models;
        for (const std::string& model : Models()) models += (models.empty() ? "" : " ") + model;
        EXPECT_NE(text.find("models=\"" + models + "\""), std::string::npos) << script;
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
        {"/usr/sbin/quarnel-printer-app", {program, "root/root", ""}},
        {"/lib/systemd/system/quarnel-printer-app.service", {data, "root/root", ""}},
        {"/etc/pam.d/quarnel-printer-app", {data, "root/root", ""}},
        {"/usr/share/man/man8/quarnel-printer-app.8.gz", {data, "root/root", ""}},
        {"/usr/share/man/man1/inkfilter.1.gz", {data, "root/root", ""}},
        {"/usr/share/man/man1/inkconfig.1.gz", {data, "root/root", ""}},
        {"/usr/share/man/man1/inkview.1.gz", {data, "root/root", ""}},
        {"/usr/share/man/man8/rastertoqx.8.gz", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/copyright", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/changelog.gz", {data, "root/root", ""}},
        {"/usr/share/doc/quarnel-qx-driver/README.md.gz", {data, "root/root", ""}},
    };
    const std::string link = "lrwxrwxrwx";
    for (const std::string& model : Models()) {
        expected["/usr/bin/inkconfig" + model] = {link, "root/root", "inkconfig"};
        expected["/usr/share/man/man1/inkconfig" + model + ".1.gz"] = {link, "root/root",
                                                                       "inkconfig.1.gz"};
        expected["/usr/share/cups/model/quarnel/" + model + ".ppd"] = {data, "root/root", ""};
        for (const char* suffix : {"func", "rc", "paperinf"}) {
            expected[(kModelsShare / model / ("qn" + model + suffix)).string()] = {data,
                                                                                   "root/root", ""};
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
    // Debian Policy: a package puts nothing under /usr/local itself.
    for (const auto& [path, entry] : Contents()) {
        EXPECT_NE(path.rfind("/usr/local", 0), 0u) << path;
    }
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
            EXPECT_EQ(ReadFile(root / kModelsShare.relative_path() / model / name),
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
    // Apache License 2.0, as the tree's LICENSE has it in full.
    const std::string copyright = ReadFile(doc / "copyright");
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: "), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("\nLicense: Apache-2.0\n"), std::string::npos) << copyright;
    EXPECT_EQ(copyright.find("all rights reserved"), std::string::npos) << copyright;
    EXPECT_EQ(ReadFile(source / "LICENSE"), ReadFile("/usr/share/common-licenses/Apache-2.0"));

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
    const std::string filterPage = Gunzipped(root / "usr/share/man/man8/rastertoqx.8.gz");
    for (const char* path :
         {"/\\:usr/\\:lib/\\:cups/\\:filter/rastertoqx", "/\\:usr/\\:bin/inkfilter",
          "/\\:usr/\\:share/\\:cups/\\:model/\\:quarnel/qx"}) {
        EXPECT_NE(filterPage.find(path), std::string::npos) << path;
    }

    // The Printer Application's page names the installed program and the
    // service's port; its PAM service is the tree's.
    const std::string appPage = Gunzipped(root / "usr/share/man/man8/quarnel-printer-app.8.gz");
    EXPECT_NE(appPage.find("\n.TH QUARNEL-PRINTER-APP 8 "), std::string::npos);
    EXPECT_NE(appPage.find("/\\:usr/\\:sbin/\\:quarnel-printer-app"), std::string::npos);
    const std::string unit = ReadFile(root / "lib/systemd/system/quarnel-printer-app.service");
    const std::size_t port = unit.find("server-port=");
    ASSERT_NE(port, std::string::npos) << unit;
    EXPECT_NE(appPage.find("localhost:" + unit.substr(port + 12, unit.find(' ', port) - port - 12)),
              std::string::npos);
    EXPECT_EQ(ReadFile(root / "etc/pam.d/quarnel-printer-app"),
              ReadFile(source / "packaging/quarnel-printer-app.pam"));
}

// --- lintian ----------------------------------------------------------------

// lintian reports no error and no warning, and the package overrides none
// of its tags.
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
