// The installation files made from the family description, as the build tree
// holds them: default resource files and the paper information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "family/FamilyLookups.h"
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

// Printable width and height in 600-dpi dots, from a paper line.
struct Printable {
    int width;
    int height;
};

TEST(DataFilesTest, PaperInformationHasOneLinePerPaperType) {
    const std::string content = test::ReadFile(kDataDir + "/paperinf");
    EXPECT_EQ(test::ReadFile(kDataDir + "/qnqx121paperinf"), content);
    for (const family::Model& model : family::kModels)
        EXPECT_EQ(test::ReadFile(ModelFile(model.pszDirName, "paperinf")), content)
            << model.pszDirName;

    ResetRcInfo();
    const ParamItem& paperType = GetRcInfo()->pItems[kParamPaperType];
    std::istringstream lines(content);
    std::string line;
    std::map<std::string, Printable> printable;
    int position = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        ASSERT_LT(position, paperType.nCount);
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
        EXPECT_LT(printable[name].width, 32768);
        EXPECT_LT(printable[name].height, 32768);
    }
    EXPECT_EQ(position, paperType.nCount);
    // The A4 line of the printer's documentation.
    EXPECT_EQ(printable["A4"].width, 4760);
    EXPECT_EQ(printable["A4"].height, 6779);

    for (const family::Paper* paper : family::kOfferedPapers) {
        SCOPED_TRACE(paper->pszName);
        const Printable dots = printable[paper->pszName];
        const family::Paper* twin = family::BorderedTwin(*paper);
        if (twin != nullptr) {
            // Borderless: a little larger than its twin's sheet on both sides.
            EXPECT_GT(dots.width, twin->wWidth120 * 5);
            EXPECT_GT(dots.height, twin->wHeight120 * 5);
            EXPECT_LT(dots.width, twin->wWidth120 * 5 + 300);
            EXPECT_LT(dots.height, twin->wHeight120 * 5 + 300);
            continue;
        }
        // Inside the sheet (600 dpi is 5 dots per 1/120 inch) ...
        EXPECT_LT(dots.width, paper->wWidth120 * 5);
        EXPECT_LT(dots.height, paper->wHeight120 * 5);
        EXPECT_GT(dots.width, paper->wWidth120 * 5 - 300);
        EXPECT_GT(dots.height, paper->wHeight120 * 5 - 300);
        // ... and the paper height that the filter derives from it
        // (H * 72 / 600 + 28 points) is the sheet's, within 5/120 inch.
        const int heightPt = dots.height * 72 / 600 + 28;
        EXPECT_NEAR(heightPt * 120 / 72, paper->wHeight120, 5);
    }
}

}  // namespace
}  // namespace qn
