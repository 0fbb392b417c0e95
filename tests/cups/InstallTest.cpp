// cmake --install with DESTDIR puts the driver where CUPS looks for it: the
// filter in the CUPS filter directory, owned by the installer and writable
// by nobody else (CUPS refuses other filters), and the 41 PPDs in a model
// directory that lpinfo -m lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "family/Family.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

TEST(CupsInstall, FilterAndPpdsGoWhereCupsLooks) {
    TempDir dest;
    const RunResult install = RunCommand({QN_CMAKE_COMMAND, "--install", QN_BINARY_DIR}, "",
                                         {"DESTDIR=" + dest.Path().string()});
    ASSERT_EQ(install.nExitStatus, 0) << install.sOut << install.sErr;
    auto under = [&](const std::string& path) {
        return dest.Path() / fs::path(path).relative_path();
    };

    const fs::path filter = under(InstalledFilterPath());
    struct stat info {};
    ASSERT_EQ(stat(filter.c_str(), &info), 0) << filter;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(info.st_uid, geteuid());
    // The engine it starts is installed beside the other programs.
    EXPECT_TRUE(fs::exists(under(std::string(QN_INSTALL_PREFIX) + "/bin/inkfilter")));

    int ppds = 0;
    for (const auto& entry : fs::directory_iterator(under(InstalledPpdDir()))) {
        ASSERT_EQ(entry.path().extension(), ".ppd") << entry.path();
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << entry.path();
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(PpdPath(entry.path().stem().string())));
        ++ppds;
    }
    EXPECT_EQ(ppds, static_cast<int>(family::kModels.size()));
}

}  // namespace
}  // namespace qn::cupstest
