// The family table's facts as the rest of the driver acts on them: each
// quality's print mode makes the dots and passes the table gives it, and
// the resource file names its resolution.
#include <gtest/gtest.h>

#include <string>

#include "engine/output/RasterMethodTable.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"
#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"
#include "tests/support/Files.h"

namespace qn {
namespace {

TEST(FamilyQualities, DotsAndPassesAreThoseOfTheirPrintMode) {
    for (const family::Quality& quality : family::kQualities) {
        SCOPED_TRACE(quality.pszName);
        const std::uint16_t mode = quality.wBaseMode;
        EXPECT_EQ(ClassDpi(mode), quality.nPageDpi);
        EXPECT_EQ(HorizontalRepeat(mode) * quality.nPageDpi, quality.nDotsAcross);
        EXPECT_EQ(OutputLinesPerSourceLine(mode) * quality.nPageDpi, quality.nDotsDown);
        const RasterMethod& layout = FindRasterMethod(mode, kRasterPlain);
        EXPECT_EQ(SubPassesPerLine(mode, layout.pfnRoute), quality.nPasses);
    }
}

// The "Resolution" line inkconfig writes before RResolution.
TEST(FamilyQualities, TheResourceFileNamesTheirPageResolution) {
    test::TempDir dir;
    const std::string path = dir.File("rc");
    for (const family::Quality& quality : family::kQualities) {
        SCOPED_TRACE(quality.pszName);
        ResetRcInfo();
        ASSERT_EQ(SetSelectionParam(kParamResolution, quality.pszName, GetRcInfo(), 0), 0);
        ASSERT_EQ(WriteRcFile(path.c_str(), GetRcInfo()), 0);
        const std::string line = "\nResolution=" + std::to_string(quality.nPageDpi) +
                                 "\nRResolution=" + quality.pszName + "\n";
        EXPECT_NE(test::ReadFile(path).find(line), std::string::npos);
    }
    ResetRcInfo();
}

}  // namespace
}  // namespace qn
