// The package's life on a system, for real, in an overlay of this one
// (SystemOverlay): installed, a setting changed with inkconfig and a CUPS
// queue made from one of its PPDs; upgraded to a later version that brings
// new default resource files and PPDs; removed; purged.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/cups/PrivateCups.h"
#include "tests/package/PackageSupport.h"
#include "tests/package/SystemOverlay.h"

namespace qn::packagetest {
namespace {

namespace fs = std::filesystem;
using cupstest::CupsDriver;
using cupstest::PrivateCups;

constexpr char kLaterVersion[] = QN_PACKAGE_VERSION "+next1";
// What the later version changes: every model's default paper, and in every
// PPD the version and a default of its own.
constexpr char kRcEdit[] = "s/^PaperType=Letter$/PaperType=A4/";
constexpr char kPpdEdit[] =
    "s/rastertoqx " QN_PACKAGE_VERSION "\"/rastertoqx " QN_PACKAGE_VERSION
    "+next1\"/; s/^\\*DefaultColorModel: RGB$/*DefaultColorModel: Gray/; $a *% later version";

std::string DefaultRc(const std::string& model) {
    return ReadFile(kModelsShare / model / ("qn" + model + "rc"));
}

// The files under `dir`, relative to it ("qx105/inf/qnio06aa.qcm"); a
// directory without files is named with a trailing "/".
std::set<std::string> Tree(const fs::path& dir) {
    std::set<std::string> entries;
    if (!fs::exists(dir)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory() && !entry.is_symlink()) {
            if (fs::is_empty(entry.path())) entries.insert(name + "/");
        } else {
            entries.insert(name);
        }
    }
    return entries;
}

std::string Status() {
    const RunResult status =
        RunCommand({"dpkg-query", "-W", "-f=${Version} ${db:Status-Abbrev}", kPackage});
    return status.nExitStatus == 0 ? Trimmed(status.sOut) : "not known";
}

class PackageLifeCycle : public OverlaidSystem {};

// The Printer Application's state directory, and what enabling and masking
// its unit leave in /etc.
const fs::path kServiceState = "/var/lib/quarnel-printer-app";
const fs::path kServiceWanted =
    "/etc/systemd/system/multi-user.target.wants/quarnel-printer-app.service";
const fs::path kServiceMask = "/etc/systemd/system/quarnel-printer-app.service";

TEST_F(PackageLifeCycle, UpgradeKeepsSettingsAndQueuesRemoveKeepsSettingsPurgeClears) {
    const std::string later = MakeLaterPackage(Dir(), kLaterVersion, kRcEdit, kPpdEdit);

    // Installed, a setting changed, a colour profile of the user's own, a
    // queue with defaults of its own.
    RunResult step = Dpkg({"--install", PackagePath().string()});
    ASSERT_EQ(step.nExitStatus, 0) << step.sOut << step.sErr;
    EXPECT_EQ(Status(), std::string(QN_PACKAGE_VERSION) + " ii");
    step = RunCommand({"/usr/bin/inkconfigqx121", "-reso", "Draft"});
    ASSERT_EQ(step.nExitStatus, 0) << step.sOut << step.sErr;
    const std::string changedRc = ReadFile(ModelFile("qx121", "rc"));
    const fs::path profile = kRoot / "qx105/inf/qnio06aa.qcm";
    WriteFile(profile, "a colour profile of the user's own");
    // The Printer Application's service is enabled, and has kept printers.
    EXPECT_TRUE(fs::is_symlink(kServiceWanted));
    fs::create_directory(kServiceState);  // systemd's StateDirectory=
    WriteFile(kServiceState / "quarnel-printer-app.state", "the printers of the service");

    if (const std::string reason = PrivateCups::Unavailable(); !reason.empty()) {
        if (RunningUnderCi()) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    PrivateCups cups(
        CupsDriver{"/usr/lib/cups/filter/rastertoqx", "/usr/share/cups/model/quarnel"});
    std::string reason;
    ASSERT_TRUE(cups.Start(&reason)) << reason;
    ASSERT_TRUE(cups.AddQueue("QX121", "qx121", {"PageSize=A4", "QnQuality-default=Fine"}))
        << cups.ErrorLog();
    ASSERT_TRUE(cups.AddQueue("Other", "qx105"));
    const fs::path queuePpd = cups.Dir() / "conf/ppd/QX121.ppd";
    ASSERT_NE(ReadFile(queuePpd).find("*DefaultPageSize: A4\n"), std::string::npos);
    const std::string socket = (cups.Dir() / "cups.sock").string();

    // The upgrade.
    step = Dpkg({"--install", later}, socket);
    ASSERT_EQ(step.nExitStatus, 0) << step.sOut << step.sErr;
    EXPECT_EQ(Status(), std::string(kLaterVersion) + " ii");
    {
        SCOPED_TRACE("after the upgrade");
        // The changed resource file is kept, the new defaults beside it; the
        // unchanged ones are the new defaults.
        EXPECT_EQ(ReadFile(ModelFile("qx121", "rc")), changedRc);
        EXPECT_EQ(ReadFile(ModelFile("qx121", "rc.ucf-dist")), DefaultRc("qx121"));
        EXPECT_NE(DefaultRc("qx121").find("\nPaperType=A4\n"), std::string::npos);
        for (const std::string& model : Models()) {
            if (model == "qx121") continue;
            EXPECT_EQ(ReadFile(ModelFile(model, "rc")), DefaultRc(model)) << model;
            EXPECT_FALSE(fs::exists(ModelFile(model, "rc.ucf-dist"))) << model;
        }
        EXPECT_TRUE(fs::exists(profile));
        // The queues use the new PPDs, with the defaults they had.
        const std::string ppd = ReadFile(queuePpd);
        EXPECT_NE(ppd.find("rastertoqx " + std::string(kLaterVersion) + "\""), std::string::npos);
        EXPECT_NE(ppd.find("\n*% later version"), std::string::npos);
        EXPECT_NE(ppd.find("\n*DefaultPageSize: A4\n"), std::string::npos);
        EXPECT_NE(ppd.find("\n*DefaultColorModel: RGB\n"), std::string::npos);
        const RunResult options = cups.Client({"lpoptions", "-p", "QX121"});
        EXPECT_NE(options.sOut.find(" QnQuality=Fine"), std::string::npos) << options.sOut;
        EXPECT_NE(ReadFile(cups.Dir() / "conf/ppd/Other.ppd").find("\n*% later version"),
                  std::string::npos);
        EXPECT_NE(step.sErr.find("the printer QX121 now uses the PPD quarnel/qx121.ppd"),
                  std::string::npos)
            << step.sErr;
    }

    // Removed: the settings stay, the driver's own files go.
    step = Dpkg({"--remove", kPackage}, socket);
    ASSERT_EQ(step.nExitStatus, 0) << step.sOut << step.sErr;
    EXPECT_EQ(Status(), std::string(kLaterVersion) + " rc");
    {
        SCOPED_TRACE("after the removal");
        std::set<std::string> expected = {"qx105/inf/qnio06aa.qcm", "qx121/inf/qnqx121rc.ucf-dist"};
        for (const std::string& model : Models()) {
            expected.insert(model + "/inf/qn" + model + "rc");
        }
        EXPECT_EQ(Tree(kRoot), expected);
        EXPECT_EQ(ReadFile(ModelFile("qx121", "rc")), changedRc);
        EXPECT_FALSE(fs::exists(kModelsShare));
        // The service's printers stay; its unit is masked until the next install.
        EXPECT_TRUE(fs::exists(kServiceState / "quarnel-printer-app.state"));
        EXPECT_EQ(fs::read_symlink(kServiceMask), "/dev/null");
    }

    // Purged: nothing left but the user's own file.
    step = Dpkg({"--purge", kPackage}, socket);
    ASSERT_EQ(step.nExitStatus, 0) << step.sOut << step.sErr;
    EXPECT_EQ(Status(), "not known");
    EXPECT_EQ(Tree(kRoot.parent_path()), (std::set<std::string>{"Printer/qx105/inf/qnio06aa.qcm"}));
    EXPECT_EQ(RunCommand({"ucfq", "--with-colons", kPackage}).sOut, "");
    for (const fs::path& path : {kServiceState, kServiceWanted, kServiceMask}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    for (const char* state : {"/var/lib/ucf/hashfile", "/var/lib/ucf/registry"}) {
        EXPECT_EQ(ReadFile(state).find(kRoot.string()), std::string::npos) << state;
    }
    for (const std::string& cached : Tree("/var/lib/ucf/cache")) {
        EXPECT_EQ(cached.find("Quarnel"), std::string::npos) << cached;
    }
}

}  // namespace
}  // namespace qn::packagetest
