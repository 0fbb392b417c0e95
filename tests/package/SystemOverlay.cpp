// A mount namespace with copy-on-write overlays of /etc, /usr and /var.
#include "tests/package/SystemOverlay.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/package/PackageSupport.h"

namespace qn::packagetest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOverlaid[] = {"etc", "usr", "var"};

// What the package's tests could change on the system if the overlay leaked.
const char* const kPackagePaths[] = {"/usr/local/Quarnel", "/usr/bin/inkfilter",
                                     "/usr/lib/cups/filter/rastertoqx", QN_PACKAGE_MODELS_SHARE,
                                     "/var/lib/dpkg/info/" QN_PACKAGE_NAME ".list"};

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Whether /proc/self/mountinfo shows an overlay at `mountPoint` whose upper
// directory is `upper`.
bool OverlayMounted(const std::string& mountPoint, const std::string& upper) {
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == mountPoint && line.find(" - overlay ") != std::string::npos &&
            line.find("upperdir=" + upper) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

SystemOverlay::SystemOverlay() = default;

SystemOverlay::~SystemOverlay() {
    if (nHostRoot_ >= 0) close(nHostRoot_);
}

std::string SystemOverlay::Unavailable() {
    if (geteuid() != 0) {
        return "dpkg needs root to install a package, even into an overlay of the system";
    }
    return "";
}

bool SystemOverlay::Enter(std::string* reason) {
    const std::string dir = dir_.Path().string();
    for (const char* system : kOverlaid) {
        const std::string root = std::string("/") + system + "/";
        if ((dir + "/").rfind(root, 0) == 0) {
            *reason = "the temporary directory " + dir + " lies in an overlaid directory";
            return false;
        }
    }
    if (dir.find_first_of(":,") != std::string::npos) {
        *reason = "an overlay cannot name the directory " + dir;
        return false;
    }
    // Opened before the namespace: a path looked up from here sees the
    // system's own mounts, not the overlays.
    nHostRoot_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (nHostRoot_ < 0) {
        *reason = SystemError("open /");
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        *reason = SystemError("unshare(CLONE_NEWNS)");
        return false;
    }
    // Nothing mounted from here on reaches the system's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *reason = SystemError("mount --make-rprivate /");
        return false;
    }
    for (const char* system : kOverlaid) {
        const std::string upper = dir + "/upper/" + system;
        const std::string work = dir + "/work/" + system;
        fs::create_directories(upper);
        fs::create_directories(work);
        const std::string target = std::string("/") + system;
        const std::string options =
            "lowerdir=" + target + ",upperdir=" + upper + ",workdir=" + work;
        if (mount("qn-overlay", target.c_str(), "overlay", 0, options.c_str()) != 0) {
            *reason = SystemError("mount -t overlay on " + target);
            return false;
        }
        if (!OverlayMounted(target, upper)) {
            *reason = "the overlay on " + target + " does not show in /proc/self/mountinfo";
            return false;
        }
    }
    return true;
}

bool SystemOverlay::ExistsOnHost(const std::string& path) const {
    struct stat info {};
    const std::string relative = fs::path(path).relative_path().string();
    return fstatat(nHostRoot_, relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void OverlaidSystem::SetUp() {
    ASSERT_TRUE(std::filesystem::exists(PackagePath()))
        << PackagePath() << " is missing: the fixture package_build (tools/package.sh) makes it";
    if (const std::string reason = SystemOverlay::Unavailable(); !reason.empty()) {
        if (RunningUnderCi()) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    std::string reason;
    ASSERT_TRUE(overlay_.Enter(&reason)) << reason;
    for (const char* path : kPackagePaths) hostBefore_.push_back(overlay_.ExistsOnHost(path));
    const RunResult purge = Dpkg({"--purge", kPackage});
    ASSERT_EQ(purge.nExitStatus, 0) << purge.sOut << purge.sErr;
}

void OverlaidSystem::TearDown() {
    if (hostBefore_.empty()) return;
    std::vector<bool> after;
    for (const char* path : kPackagePaths) after.push_back(overlay_.ExistsOnHost(path));
    EXPECT_EQ(after, hostBefore_) << "the system's tree was changed";
}

}  // namespace qn::packagetest
