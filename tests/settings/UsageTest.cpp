// The usage text, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PrinterRoot.h"
#include "TestFiles.h"
#include "UsageText.h"
#include "config/InkConfig.h"

namespace qn {
namespace {

// PrintUsage writes to a stream, so its text goes through a temporary file and comes back as a
// string for the comparisons. Closing the stream before reading makes sure the buffered text has
// arrived.
std::string Usage(const char* progname, const char* name, int bList) {
    test::TempDir dir;
    const std::string path = dir.File("usage");
    std::FILE* stream = std::fopen(path.c_str(), "w");
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(PrintUsage(progname, stream, name, bList), 0);
    std::fclose(stream);
    return test::ReadFile(path);
}

class UsageTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }
};

TEST_F(UsageTest, FullListForPrinterNames) {
    // The display name must match exactly to be turned into a directory name: "QX121" leads to
    // qx121, while "MyQX121" is used as it stands and loses the -feed block. This is stricter than
    // reading a header, where "MyQX121" still gives the model qx121.
    const struct {
        const char* name;
        const char* dirName;  // for the paths
        bool bFeed;
    } cases[] = {
        {"QX121", "qx121", true},      {"QX110", "qx110", false},
        {"MyQX121", "MyQX121", false},  // not exactly a display name: the text itself
        {"qx121", "qx121", true},       // a header-less file keeps the directory name
        {"qx133", "qx133", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Usage("/usr/bin/inkconfigqx121", c.name, 1),
                  test::UsageHead(kPrinterRoot, c.dirName, c.name, "/usr/bin/inkconfigqx121") +
                      test::UsageOptions(c.bFeed));
    }
}

// Value lines as the user sees them, the long names pushing the colon to the
// right.
TEST_F(UsageTest, ValueLinesAsPrinted) {
    const std::string usage = Usage("inkconfigqx121", "QX121", 1);
    for (const char* line :
         {"\n -md    : Media\n   Plain     : Plain Paper\n",
          "\n   QuarnelGlossy : Quarnel Premium Glossy Photo Paper\n",
          "\n   Draft     : Fast\n   Fast      : Fast Normal\n", "\n   B5        : JIS B5\n",
          "\n   QnPostC4x6_B : Photo (Borderless)\n",
          "\n   DoublePostCardRotated : Postcard 2 (Double)\n",
          "\n -feed  : PaperSource\n   AUTO      : AutoSelect\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

// A zero `bList` ends the text after the usage line.
TEST_F(UsageTest, WithoutListOnlyTheHead) {
    EXPECT_EQ(Usage("inkconfigqx110", "QX110", 0),
              test::UsageHead(kPrinterRoot, "qx110", "QX110", "inkconfigqx110"));
}

TEST_F(UsageTest, PathsFollowTheRoot) {
    EXPECT_EQ(BuildFuncPath("qx121"), std::string(kPrinterRoot) + "/qx121/inf/qnqx121func");
    EXPECT_EQ(BuildRcPath("qx121"), std::string(kPrinterRoot) + "/qx121/inf/qnqx121rc");
    // A name of 5000 characters is longer than a customary fixed path buffer; the path has to come
    // back whole, not cut.
    const std::string longName(5000, 'n');
    EXPECT_EQ(BuildRcPath(longName),
              std::string(kPrinterRoot) + "/" + longName + "/inf/qn" + longName + "rc");
}

}  // namespace
}  // namespace qn
