// The copy plan of the CUPS filter: for every count a job can ask for, who
// makes which copies, and that no count wraps in the engine's 16-bit Copies.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "cups/CopyPlan.h"
#include "cups/JobPlan.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::rastertoqx {
namespace {

struct PlanCase {
    const char* pszName;
    int nJobCopies;
    std::uint32_t nRasterCopies;
    bool bCollate;
    bool bJobKept;
    int nEngineMax;
    // The plan: copies, collated, the engine's Copies, the filter's repeats.
    long long nCopies;
    bool bCollated;
    int nEngineCopies;
    long long nPageRepeats;
};

TEST(CopyPlan, EveryCountIsPrintedByTheEngineOrTheFilter) {
    const PlanCase cases[] = {
        {"one copy", 1, 1, false, false, 99, 1, false, 1, 1},
        {"the job's count when the raster names none", 7, 0, false, false, 99, 7, false, 7, 1},
        {"the renderer made the copies", 3, 1, true, true, 99, 1, false, 1, 1},
        {"the printer's most", 99, 99, false, false, 99, 99, false, 99, 1},
        {"one beyond the printer", 100, 100, false, false, 99, 100, false, 1, 100},
        {"collated: the filter sends the job", 3, 3, true, true, 99, 3, true, 1, 1},
        {"collated beyond the printer", 500, 500, true, true, 99, 500, true, 1, 1},
        {"collate without a kept job", 1, 4, true, false, 99, 4, false, 4, 1},
        // A PPD that claims more copies than the 16-bit Copies holds still
        // never gives the engine a count that wraps (the filter's plan caps
        // the engine at the PPD's count, which the job plan keeps in 16 bits).
        {"70000 with a 16-bit engine", 1, 70000, false, false, 32767, 70000, false, 1, 70000},
        {"65536 with a 16-bit engine", 1, 65536, false, false, 32767, 65536, false, 1, 65536},
        {"the most a job can ask for", INT_MAX, static_cast<std::uint32_t>(INT_MAX), false, false,
         99, INT_MAX, false, 1, INT_MAX},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CopyPlan plan;
        std::string reason;
        ASSERT_TRUE(PlanCopies(c.nJobCopies, c.nRasterCopies, c.bCollate, c.bJobKept, c.nEngineMax,
                               &plan, &reason))
            << reason;
        EXPECT_EQ(plan.nCopies, c.nCopies);
        EXPECT_EQ(plan.bCollated, c.bCollated);
        EXPECT_EQ(plan.nEngineCopies, c.nEngineCopies);
        EXPECT_EQ(plan.nPageRepeats, c.nPageRepeats);
        EXPECT_EQ(plan.Passes() * plan.SheetsPerPage(), c.nCopies) << "sheets per page";
    }
}

TEST(CopyPlan, CountsBeyondAnyJobAreRefused) {
    for (const std::uint32_t raster : {0x80000000u, 0xFFFFFFFFu}) {
        CopyPlan plan;
        std::string reason;
        EXPECT_FALSE(PlanCopies(1, raster, false, false, 99, &plan, &reason));
        EXPECT_EQ(reason, "The page header asks for " + std::to_string(raster) +
                              " copies (NumCopies); a job can ask for at most 2147483647.");
    }
}

TEST(CopyPlan, JobCopiesAreWholeNumbersOfAnIppRange) {
    struct {
        const char* pszText;
        int nCopies;  // 0: refused
    } cases[] = {{"1", 1},  {"9999", 9999},    {"2147483647", INT_MAX},
                 {"0", 0},  {"-1", 0},         {"+3", 0},
                 {" 3", 0}, {"3 ", 0},         {"3x", 0},
                 {"", 0},   {"2147483648", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        int copies = -5;
        EXPECT_EQ(ParseJobCopies(c.pszText, &copies), c.nCopies != 0);
        if (c.nCopies != 0) {
            EXPECT_EQ(copies, c.nCopies);
        }
    }
}

// The engine's share of the copies comes from the PPD's *cupsMaxCopies, kept
// within what the resource file's 16-bit Copies holds.
TEST(CopyPlan, TheEnginesCopiesFollowThePpdWithin16Bits) {
    cupstest::TempDir dir;
    const std::string original = cupstest::ReadFile(cupstest::PpdPath("qx105"));
    for (const auto& [line, engineMax] : {std::pair<std::string, int>{"*cupsMaxCopies: 99", 99},
                                          {"*cupsMaxCopies: 100000", 32767},
                                          {"*cupsMaxCopies: 0", 1}}) {
        SCOPED_TRACE(line);
        std::string text = original;
        const std::size_t at = text.find("*cupsMaxCopies:");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\n', at) - at, line);
        const std::string ppd = (dir / "edited.ppd").string();
        cupstest::WriteFile(ppd, text);
        JobPlan plan;
        std::string reason;
        ASSERT_TRUE(LoadJobPlan(ppd.c_str(), "", &plan, &reason)) << reason;
        EXPECT_EQ(plan.nEngineMaxCopies, engineMax);
    }
}

}  // namespace
}  // namespace qn::rastertoqx
