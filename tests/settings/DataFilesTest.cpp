// The installation files made from the family description, as the build tree
// holds them: default resource files and the paper information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// Checks generated data files against the library's built-in tables, so that the two cannot drift
// apart unnoticed. The first test loads each model's default resource file, then writes one from
// the built-in state and compares the bytes. The second walks the paper information in step with
// the value names of PaperType, collects the printable sizes by name, and holds them against two
// tables of sheet sizes. Both go through the one record that GetRcInfo returns, so they call
// ResetRcInfo before relying on its contents. The files must already exist under the build
// directory.
const std::string kDataDir = std::string(QN_BINARY_DIR) + "/data";

std::string ModelFile(const std::string& dir, const std::string& suffix) {
    return kDataDir + "/models/" + dir + "/inf/qn" + dir + suffix;
}

TEST(DataFilesTest, DefaultResourceFilesAreWhatTheLibraryWrites) {
    EXPECT_EQ(test::ReadFile(kDataDir + "/qnqx121rc"), test::kDefaultRcQx121);
    test::TempDir dir;
    for (int i = 0; i < kModelCount; ++i) {
        const ModelRow& model = ModelTable[i];
        SCOPED_TRACE(model.pszDirName);
        const std::string path = ModelFile(model.pszDirName, "rc");
        const std::string content = test::ReadFile(path);
        // The record is shared by all rounds of the loop. Without this reset, a value left by the
        // previous model could hide one that the file fails to set.
        ResetRcInfo();
        RcInfo* rc = GetRcInfo();
        ASSERT_EQ(LoadRcFile(path.c_str(), rc), 0);
        EXPECT_STREQ(rc->szPrinterName, model.pszDisplayName);
        // szModel is empty after a reset, so the directory name must have been filled in by the
        // load.
        EXPECT_STREQ(rc->szModel, model.pszDirName);
        // Built-in defaults with the model's header, byte for byte.
        ResetRcInfo();
        // Only the printer name is set and szModel stays empty, so the model's part of the written
        // file can come from nowhere but szPrinterName.
        std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", model.pszDisplayName);
        const std::string written = dir.File("rc");
        ASSERT_EQ(WriteRcFile(written.c_str(), rc), 0);
        EXPECT_EQ(test::ReadFile(written), content);
    }
}

// Paper sizes in 1/120 inch (width, height) as the printer knows them; for a
// borderless paper the size of the sheet it is printed on.
struct PaperSize {
    int width;
    int height;
};
const std::map<std::string, PaperSize> kSheets = {
    {"A4", {991, 1403}},
    {"Letter", {1020, 1320}},
    {"Legal", {1020, 1680}},
    {"Executive", {870, 1260}},
    {"B5", {860, 1215}},
    {"A5", {700, 991}},
    {"A6", {496, 698}},
    {"PostC4x6", {480, 720}},
    {"IndexC5x8", {600, 960}},
    {"PhotoL", {420, 600}},
    {"Photo2L", {600, 840}},
    {"PostCard", {471, 698}},
    {"DoublePostCardRotated", {700, 945}},
    {"EnvC5", {765, 1081}},
    {"EnvDL", {520, 1040}},
    {"Env10", {495, 1140}},
    {"EnvMonarch", {465, 900}},
    {"EnvYou4", {495, 1106}},
};
// Each value must be a key of kSheets, because the lookup below uses at(), which throws for an
// unknown name.
const std::map<std::string, std::string> kBorderlessTwin = {
    {"QnA4_B", "A4"},
    {"QnLetter_B", "Letter"},
    {"QnA6_B", "A6"},
    {"QnPostC4x6_B", "PostC4x6"},
    {"QnIndexC5x8_B", "IndexC5x8"},
    {"QnPhotoL_B", "PhotoL"},
    {"QnPhoto2L_B", "Photo2L"},
    {"QnHagaki_B", "PostCard"},
};

TEST(DataFilesTest, PaperInformationHasOneLinePerPaperType) {
    const std::string content = test::ReadFile(kDataDir + "/paperinf");
    EXPECT_EQ(test::ReadFile(kDataDir + "/qnqx121paperinf"), content);
    EXPECT_EQ(test::ReadFile(ModelFile("qx101", "paperinf")), content);
    EXPECT_EQ(test::ReadFile(ModelFile("qx141", "paperinf")), content);

    ResetRcInfo();
    const ParamItem& paperType = GetRcInfo()->pItems[kParamPaperType];
    std::istringstream lines(content);
    std::string line;
    std::map<std::string, PaperSize> printable;
    int position = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        // Stops before the table is read past its end if the file has more lines than PaperType
        // has values.
        ASSERT_LT(position, paperType.nCount);
        // Line n belongs to value n, so a line that is missing or out of order already fails at
        // the name comparison.
        const std::string name = paperType.ppszValue[position++];
        // "<name>:<description>\t<width>\t<height>", nothing after the height.
        ASSERT_EQ(line.compare(0, name.size() + 1, name + ":"), 0);
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos);
        EXPECT_EQ(line.find('\t', tab2 + 1), std::string::npos);
        const std::string width = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string height = line.substr(tab2 + 1);
        ASSERT_EQ(width.find_first_not_of("0123456789"), std::string::npos);
        ASSERT_EQ(height.find_first_not_of("0123456789"), std::string::npos);
        printable[name] = {std::atoi(width.c_str()), std::atoi(height.c_str())};
        // Both sizes must fit a signed 16-bit number.
        EXPECT_LT(printable[name].width, 32768);
        EXPECT_LT(printable[name].height, 32768);
    }
    // The check in the loop catches surplus lines only; this one catches a file that ends early.
    EXPECT_EQ(position, 26);
    EXPECT_EQ(printable["A4"].width, 4760);
    EXPECT_EQ(printable["A4"].height, 6779);

    for (const auto& [name, sheet] : kSheets) {
        SCOPED_TRACE(name);
        // A name that had no line gets a new 0 by 0 entry here, which then fails the lower bounds.
        const PaperSize dots = printable[name];
        // Inside the sheet (600 dpi is 5 dots per 1/120 inch) ...
        EXPECT_LT(dots.width, sheet.width * 5);
        EXPECT_LT(dots.height, sheet.height * 5);
        // The margins together stay under 300 dots, half an inch. For A4 the width is 991 * 5 =
        // 4955, so 4760 lies between 4655 and 4955.
        EXPECT_GT(dots.width, sheet.width * 5 - 300);
        EXPECT_GT(dots.height, sheet.height * 5 - 300);
        // ... and the paper height that the filter derives from it
        // (H * 72 / 600 + 28 points) is the sheet's, within 5/120 inch.
        const int heightPt = dots.height * 72 / 600 + 28;
        // Both divisions drop the fraction, hence the tolerance. For A4, 6779 * 72 / 600 gives
        // 813, plus 28 is 841 points, and 841 * 120 / 72 gives 1401 against a sheet height of
        // 1403.
        EXPECT_NEAR(heightPt * 120 / 72, sheet.height, 5);
    }
    for (const auto& [name, twin] : kBorderlessTwin) {
        SCOPED_TRACE(name);
        const PaperSize dots = printable[name];
        const PaperSize sheet = kSheets.at(twin);
        // A little larger than the sheet on both sides.
        EXPECT_GT(dots.width, sheet.width * 5);
        EXPECT_GT(dots.height, sheet.height * 5);
        EXPECT_LT(dots.width, sheet.width * 5 + 300);
        EXPECT_LT(dots.height, sheet.height * 5 + 300);
    }
}

}  // namespace
}  // namespace qn
