// The colour tools run as a developer would: the table generator reproduces
// the committed data byte for byte, and mkprofile writes profiles that the
// reader takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/color/BuiltinTables.h"
#include "engine/color/ColorProfile.h"
#include "tests/color/ColorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

// Needs the generator's path in QN_GEN_COLORTABLES at build time; without it the test reports
// itself skipped rather than passed. The output goes to a temporary directory, so the committed
// files are read but never overwritten.
TEST(ColorTableGenerator, ReproducesTheCommittedData) {
#ifndef QN_GEN_COLORTABLES
    GTEST_SKIP() << "the generator is not built";
#else
    test::TempDir dir;
    ASSERT_EQ(test::RunProgram({QN_GEN_COLORTABLES, dir.Path().string()}).nExitStatus, 0);
    for (const char* name : {"BuiltinColorTables.cpp", "BuiltinCurveSets.cpp"}) {
        const std::string fresh = test::ReadFile(dir.Path() / name);
        const std::string committed =
            test::ReadFile(fs::path(QN_SOURCE_ROOT) / "engine/color" / name);
        // Two empty strings would compare equal, so without this check the test could pass having
        // compared nothing.
        ASSERT_FALSE(fresh.empty()) << name;
        if (fresh != committed) {
            std::size_t at = 0;
            while (at < fresh.size() && at < committed.size() && fresh[at] == committed[at]) ++at;
            const std::size_t line =
                static_cast<std::size_t>(
                    std::count(fresh.begin(), fresh.begin() + static_cast<long>(at), '\n')) +
                1;
            FAIL() << name << " differs from a fresh run at line " << line
                   << "; rebuild it with the target regen_colortables and review the diff";
        }
    }
#endif
}

#ifdef QN_MKPROFILE
class MkProfileTest : public ::testing::Test {
  protected:
    // mkprofile with `args`, words quoted for the shell by the caller; its
    // standard output and error together in Output().
    int MkProfile(const std::string& args) {
        // With exec the tool takes the shell's place, so the exit status is the tool's own.
        const test::RunResult r =
            test::RunShell("exec " + test::ShellQuote(QN_MKPROFILE) + " " + args + " 2>&1");
        output_ = r.sOut;
        return r.nExitStatus;
    }
    const std::string& Output() const { return output_; }
    std::string Path(const char* name) { return (dir_.Path() / name).string(); }

    test::TempDir dir_;
    // Holds the latest run only. Each MkProfile call replaces it, so look at Output() before the
    // next call.
    std::string output_;
    test::ColorEngine engine_;
};

TEST_F(MkProfileTest, WritesTheBuiltinTablesOfTheSettings) {
    ASSERT_EQ(MkProfile("-media 1 -mode 0x300 -render natural '" + Path("p.qcm") + "'"), 0)
        << Output();
    EXPECT_EQ(Output(),
              "qnio06aa.qcm: colour table tag 0x8122, curve set tag 0xC122, ink limit 1216\n");
    EXPECT_EQ(fs::file_size(Path("p.qcm")), 44132u);

    // The context gets the tags the tool has just printed, and gets them before the read.
    engine_.ctx.nLutTag = 0x8122;
    engine_.ctx.nCurveTag = 0xC122;
    ASSERT_EQ(ReadProfileTables(&engine_.ctx, Path("p.qcm").c_str()), 1);
    EXPECT_EQ(engine_.ctx.wInkLimit, 1216);
    EXPECT_TRUE(std::equal(engine_.ctx.pProfileLut, engine_.ctx.pProfileLut + kLutValues,
                           kBuiltinColorTables[kLutNatural]));
    EXPECT_TRUE(std::equal(engine_.ctx.pCurveSet, engine_.ctx.pCurveSet + kCurveSetValues,
                           kBuiltinCurveSets[kCurvesNormalNatural]));
}

TEST_F(MkProfileTest, TakesTablesAndTagsGivenAsText) {
    {
        // The inner block closes both streams, which flushes them to disk before mkprofile opens
        // the files.
        std::ofstream lut(Path("lut.txt"));
        lut << "# a flat colour table\n";
        // Every fourth value is 0 and the others are 300, sixteen to a line. The text mixes a #
        // line, commas and bare newlines, and ends in a trailing comma because 19652 is not a
        // multiple of 16.
        for (std::size_t n = 0; n < kLutValues; ++n)
            lut << (n % 4 == 3 ? 0 : 300) << (n % 16 == 15 ? "\n" : ", ");
        std::ofstream curves(Path("curves.txt"));
        for (std::size_t n = 0; n < kCurveSetValues; ++n)
            curves << (n >= 1024 && n < 2048 ? -5 : 40000) << ' ';
    }
    ASSERT_EQ(
        MkProfile("-lut '" + Path("lut.txt") + "' -curves '" + Path("curves.txt") +
                  "' -lut-tag 0x8999 -curve-tag 0xC999 -ink-limit 777 '" + Path("t.qcm") + "'"),
        0)
        << Output();
    engine_.ctx.nLutTag = 0x8999;
    engine_.ctx.nCurveTag = 0xC999;
    ASSERT_EQ(ReadProfileTables(&engine_.ctx, Path("t.qcm").c_str()), 1);
    EXPECT_EQ(engine_.ctx.wInkLimit, 777);
    EXPECT_EQ(engine_.ctx.pProfileLut[0], 300);
    // Index 7 is the last of a group of four (7 % 4 == 3), hence 0.
    EXPECT_EQ(engine_.ctx.pProfileLut[7], 0);
    EXPECT_EQ(engine_.ctx.pCurveSet[0], 40000);
    // Index 1500 lies in the run from 1024 to 2047 that was written as -5. The cast makes a stored
    // word of 65531 compare as -5.
    EXPECT_EQ(static_cast<std::int16_t>(engine_.ctx.pCurveSet[1500]), -5);
}

TEST_F(MkProfileTest, RefusesBadTablesAndOptions) {
    {
        std::ofstream few(Path("few.txt"));
        few << "1 2 3\n";
        std::ofstream big(Path("big.txt"));
        // The count is right here, so only the 1024 at index 10 can be the reason for the refusal.
        for (std::size_t n = 0; n < kLutValues; ++n) big << (n == 10 ? 1024 : 0) << ' ';
    }
    EXPECT_NE(MkProfile("-lut '" + Path("few.txt") + "' '" + Path("x.qcm") + "'"), 0);
    EXPECT_NE(Output().find("3 values, 19652 needed"), std::string::npos) << Output();
    EXPECT_NE(MkProfile("-lut '" + Path("big.txt") + "' '" + Path("x.qcm") + "'"), 0);
    EXPECT_NE(Output().find("1024"), std::string::npos) << Output();
    EXPECT_NE(MkProfile("-render bright '" + Path("x.qcm") + "'"), 0);
    EXPECT_NE(MkProfile("-media x '" + Path("x.qcm") + "'"), 0);
    EXPECT_NE(MkProfile(""), 0);
    // The runs above that name an output all name this one, so a single check shows that no
    // refused run left a profile behind.
    EXPECT_FALSE(fs::exists(Path("x.qcm")));
}
#endif

}  // namespace
}  // namespace qn
