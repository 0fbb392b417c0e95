// Every paper and every media type of the family table printed through the
// real inkfilter and read back with inkview: the stream carries the "s" and
// "N" 05 bytes the table gives them, the envelope sizes take the envelope
// layout, and inkview names them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "family/FamilyLookups.h"
#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// Every offered paper with a small printable area, so that each job is a
// few lines at Fast.
std::string SmallPaperInformation() {
    std::string text;
    for (const family::Paper* paper : family::kOfferedPapers)
        text += std::string(paper->pszName) + ":family page\t64\t48\n";
    return text;
}

std::string Hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The one sheet of a white Fast page printed with the settings.
SheetView PrintWhitePage(JobDir& job, const std::string& paper, const Settings& settings) {
    const std::string page = job.MakePages("white", paper, "Fast", {"--pattern", "white"});
    const test::RunResult print = job.Print(settings, page);
    EXPECT_EQ(print.nExitStatus, 0) << print.sErr;
    const StreamView view = job.View(print.sOut, {}, false);
    EXPECT_EQ(view.nStatus, 0) << view.sErr;
    return view.aSheets.size() == 1 ? view.aSheets[0] : SheetView{};
}

TEST(FamilyPrints, EveryPaperCarriesItsPrinterCode) {
    JobDir job(SmallPaperInformation());
    for (const family::Paper* paper : family::kOfferedPapers) {
        SCOPED_TRACE(paper->pszName);
        // The printer's size search finds the code by the paper's name.
        const std::uint16_t wCode = family::FindPaperByName(paper->pszName)->wCode;
        const family::PaperCode* code = family::FindPaperCode(wCode);
        ASSERT_NE(code, nullptr);
        const SheetView sheet = PrintWhitePage(
            job, paper->pszName, {{"PaperType", paper->pszName}, {"RResolution", "Fast"}});
        EXPECT_EQ(sheet.sPaperCode, Hex2(code->bSizeByte));
        EXPECT_EQ(sheet.nRasterMethod, code->bEnvelopeLayout ? 16 : 0);
        // inkview names the byte by the first paper with the code.
        EXPECT_EQ(sheet.sPaper.rfind(family::FirstPaperWithCode(wCode)->pszName, 0), 0u)
            << sheet.sPaper;
    }
}

TEST(FamilyPrints, EveryMediaTypeCarriesItsMediaByte) {
    JobDir job(SmallPaperInformation());
    for (const family::MediaType* media : family::kOfferedMedia) {
        SCOPED_TRACE(media->pszName);
        const SheetView sheet =
            PrintWhitePage(job, "A4", {{"PaperType", "A4"}, {"Media", media->pszName}});
        EXPECT_EQ(sheet.sMediaByte, Hex2(media->bMediaByte));
        EXPECT_EQ(sheet.sMedia, media->pszName);
    }
}

}  // namespace
}  // namespace qn::e2e
