// The family's papers as CUPS knows them: each PWG media name is a standard
// name of the paper's size, and each bordered paper's PPD keyword is CUPS's
// name of that size.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "family/FamilyLookups.h"

namespace qn {
namespace {

// 1/120 inch in hundredths of a millimetre, as pwg_media_t gives sizes.
double Hundredths(int n120) {
    return n120 * 2540.0 / 120.0;
}

TEST(FamilyMediaNames, PwgNamesAreStandardNamesOfThePapersSizes) {
    for (const family::Paper& paper : family::kPapers) {
        SCOPED_TRACE(paper.pszName);
        const family::Paper* twin = family::BorderedTwin(paper);
        const family::Paper& sheet = twin != nullptr ? *twin : paper;
        pwg_media_t* media = pwgMediaForPWG(paper.pszPwgName);
        ASSERT_NE(media, nullptr) << paper.pszPwgName;
        EXPECT_STREQ(media->pwg, paper.pszPwgName);
        // The printer's sheet sizes are whole 1/120 inch: within 1.5 mm.
        EXPECT_NEAR(media->width, Hundredths(sheet.wWidth120), 150.0);
        EXPECT_NEAR(media->length, Hundredths(sheet.wHeight120), 150.0);
    }
}

TEST(FamilyMediaNames, BorderedPpdKeywordsNameTheSameSize) {
    for (const family::Paper* paper : family::kOfferedPapers) {
        if (family::IsBorderless(*paper)) continue;
        SCOPED_TRACE(paper->pszName);
        pwg_media_t* media = pwgMediaForPPD(paper->pszPpdKeyword);
        ASSERT_NE(media, nullptr) << paper->pszPpdKeyword;
        EXPECT_STREQ(media->pwg, paper->pszPwgName);
    }
}

}  // namespace
}  // namespace qn
