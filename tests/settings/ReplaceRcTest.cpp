// Replacing the resource file: the old file is moved aside, the new one
// written, the old one removed or put back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TestFiles.h"
#include "config/InkConfig.h"

namespace qn {
namespace {

class ReplaceRcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetRcInfo();
        std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", "QX121");
        test::WriteFile(rcPath, kOld);
        chmod(rcPath.c_str(), 0644);
    }

    int Replace(std::string* pMessage) {
        ::testing::internal::CaptureStderr();
        const int result = ReplaceRcFile(rcPath.c_str(), rc);
        *pMessage = ::testing::internal::GetCapturedStderr();
        return result;
    }

    static constexpr char kOld[] = "[QX121]\nMedia=Glossy\n# kept as it was\n";
    test::TempDir dir;
    const std::string rcPath = dir.File("qnqx121rc");
    const std::string oldPath = rcPath + ".old";
    RcInfo* rc = GetRcInfo();
};

// The new file takes the mode of the file it replaces, so that a rewrite
// never opens the settings of every job to more users than before.
TEST_F(ReplaceRcTest, SuccessLeavesOnlyTheNewFileWithTheOldMode) {
    for (const unsigned mode : {0644u, 0600u, 0640u, 0666u}) {
        SCOPED_TRACE(mode);
        test::WriteFile(rcPath, kOld);
        ASSERT_EQ(chmod(rcPath.c_str(), mode), 0);
        test::WriteFile(oldPath, "a stale copy is replaced");
        std::string message;
        EXPECT_EQ(Replace(&message), 0);
        EXPECT_EQ(message, "");
        EXPECT_EQ(test::ReadFile(rcPath), test::kDefaultRcQx121);
        EXPECT_EQ(test::FileMode(rcPath), mode);
        EXPECT_FALSE(test::FileExists(oldPath));
    }
}

TEST_F(ReplaceRcTest, FileThatCannotBeMovedAsideStaysUntouched) {
    // A directory with contents cannot be replaced by the rename.
    ASSERT_EQ(mkdir(oldPath.c_str(), 0755), 0);
    test::WriteFile(oldPath + "/keep", "x");
    std::string message;
    EXPECT_EQ(Replace(&message), 1);
    EXPECT_EQ(message, "Error: " + oldPath + " :cannot open file !!\nError: " + oldPath +
                           " :Is a directory !!\n");
    EXPECT_EQ(test::ReadFile(rcPath), kOld);
    EXPECT_EQ(test::FileMode(rcPath), 0644u);
}

TEST_F(ReplaceRcTest, MissingFileCannotBeMovedAside) {
    std::remove(rcPath.c_str());
    std::string message;
    EXPECT_EQ(Replace(&message), 1);
    EXPECT_EQ(message, "Error: " + oldPath + " :cannot open file !!\nError: " + oldPath +
                           " :No such file or directory !!\n");
    EXPECT_FALSE(test::FileExists(rcPath));
}

}  // namespace
}  // namespace qn
