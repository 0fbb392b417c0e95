// Colour profile files: tag numbers, file choice and path, reading the two
// tables, and every way a file is turned down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "PrinterRoot.h"
#include "engine/color/BuiltinTables.h"
#include "engine/color/ColorProfile.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "src_header/qnfiletool.h"
#include "tests/color/ColorTestSupport.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

struct TagCase {
    int nMedia;
    int bSlowDrying;
    std::uint16_t wPrintMode;
    int nRendering;
    int nMethod;
    bool bMatchingOff;
    std::uint32_t nLutTag;
    std::uint32_t nCurveTag;
};

TEST(ProfileTags, FollowMediaClassRenderingAndMethod) {
    const TagCase cases[] = {
        {0, 0, 0x300, 1, kMethodDiffusion, false, 0x8022, 0xC022},
        {0, 0, 0x300, 1, kMethodDither, false, 0x8052, 0xC022},
        {9, 0, 0x600, 2, kMethodDiffusion, false, 0x8314, 0xC314},
        {4, 0, 0x200, 2, kMethodDither, false, 0x8612, 0xC612},  // film, vivid: no dither tag
        {5, 0, 0x100, 1, kMethodDither, false, 0x8652, 0xC622},  // film, natural: dither tag
        {1, 0, 0x300, 1, kMethodDiffusion, false, 0x8122, 0xC122},
        {0, 1, 0x300, 1, kMethodDiffusion, false, 0x8722, 0xC722},  // slow drying: counts as 8
        {12, 1, 0x200, 2, kMethodDiffusion, false, 0x8711, 0xC711},
        {12, 0, 0x200, 2, kMethodDiffusion, false, 0x8011, 0xC011},
        {8, 0, 0x100, 2, kMethodDither, false, 0x8740, 0xC710},
        {0, 0, 0x100, 1, kMethodDither, true, 0x8030, 0xC000},   // matching off: k = 0
        {1, 0, 0x500, 2, kMethodDither, false, 0x8113, 0xC113},  // c = 3: no dither tag
        {13, 0, 0x700, 1, kMethodDiffusion, false, 0x8226, 0xC226},
        {3, 0, 0x2600, 2, kMethodDiffusion, false, 0x8214, 0xC214},  // other bits ignored
        {10, 0, 0x400, 2, kMethodDiffusion, false, 0x8413, 0xC413},  // other class
        {0, 0, 0x400, 2, kMethodDither, false, 0x8042, 0xC012},
        {11, 0, 0x000, 1, kMethodDiffusion, false, 0x8523, 0xC523},
        {6, 0, 0x600, 2, kMethodDiffusion, false, 0x8013, 0xC013},  // unlisted media
    };
    for (const TagCase& c : cases) {
        test::ColorEngine engine;
        EngineContext& ctx = engine.ctx;
        ctx.nMediaType = static_cast<std::int16_t>(c.nMedia);
        ctx.bSlowDrying = static_cast<std::uint32_t>(c.bSlowDrying);
        ctx.wPrintMode = c.wPrintMode;
        UseHalftoneMethod(&ctx, static_cast<std::uint8_t>(c.nMethod));
        ctx.bColorMatch = c.bMatchingOff ? 0 : 1;
        ctx.nDocumentType = 3;
        SelectProfileTags(&ctx, c.nRendering);
        EXPECT_EQ(ctx.nLutTag, c.nLutTag)
            << "media " << c.nMedia << " mode " << std::hex << c.wPrintMode;
        EXPECT_EQ(ctx.nCurveTag, c.nCurveTag)
            << "media " << c.nMedia << " mode " << std::hex << c.wPrintMode;
    }
}

TEST(ProfileTags, MatchingIsOnlyOffForCustomDocuments) {
    test::ColorEngine engine;
    engine.ctx.bColorMatch = 0;
    engine.ctx.nDocumentType = 2;  // Photo: matching stays on
    SelectProfileTags(&engine.ctx, kRenderNatural);
    EXPECT_EQ(engine.ctx.nCurveTag, 0xC022u);
}

TEST(ProfileFiles, IndexAndNameByMedia) {
    struct Case {
        int nMedia;
        int bSlowDrying;
        const char* pszName;
    };
    // Slow drying sends media 0, 6 and 12 to the file of media 8, while media 1 keeps its own
    // file. Media 6, which has no file of its own, otherwise falls back to that of media 0.
    const Case cases[] = {
        {0, 0, "qnio06a.qcm"},   {1, 0, "qnio06aa.qcm"}, {3, 0, "qnio06ab.qcm"},
        {13, 0, "qnio06ab.qcm"}, {9, 0, "qnio06ac.qcm"}, {10, 0, "qnio06ad.qcm"},
        {11, 0, "qnio06ae.qcm"}, {4, 0, "qnio06af.qcm"}, {5, 0, "qnio06af.qcm"},
        {8, 0, "qnio06ag.qcm"},  {0, 1, "qnio06ag.qcm"}, {12, 1, "qnio06ag.qcm"},
        {6, 1, "qnio06ag.qcm"},  {6, 0, "qnio06a.qcm"},  {1, 1, "qnio06aa.qcm"},
    };
    for (const Case& c : cases) {
        test::ColorEngine engine;
        engine.ctx.nMediaType = static_cast<std::int16_t>(c.nMedia);
        engine.ctx.bSlowDrying = static_cast<std::uint32_t>(c.bSlowDrying);
        EXPECT_STREQ(ProfileFileName(ProfileIndexForMedia(&engine.ctx)), c.pszName)
            << "media " << c.nMedia;
    }
    EXPECT_EQ(ProfileFileName(8), nullptr);
    EXPECT_EQ(ProfileFileName(-1), nullptr);
}

TEST(ProfileFiles, PathIsFormedInTheModelDirectoryAndNeverOverruns) {
    char buf[kProfilePathSize];
    ASSERT_EQ(FormatProfilePath(buf, sizeof buf, "qx121", 1), 1);
    EXPECT_EQ(std::string(buf), std::string(kPrinterRoot) + "/qx121/inf/qnio06aa.qcm");
    // An empty model isn't an error here: the path is formed with a double slash and the call
    // reports success.
    ASSERT_EQ(FormatProfilePath(buf, sizeof buf, "", 0), 1);
    EXPECT_EQ(std::string(buf), std::string(kPrinterRoot) + "//inf/qnio06a.qcm");

    // A root and model too long for the buffer give no profile at all, not a
    // truncated path that might name another file.
    const std::string longModel(kProfilePathSize, 'm');
    char guarded[kProfilePathSize + 8];
    // The 8 bytes behind the size passed in act as a guard: a write past the end would change
    // their Z.
    std::memset(guarded, 'Z', sizeof guarded);
    EXPECT_EQ(FormatProfilePath(guarded, kProfilePathSize, longModel.c_str(), 0), 0);
    // On failure the buffer holds an empty string, so a caller that overlooked the return value
    // would not find a partial path in it.
    EXPECT_EQ(guarded[0], '\0');
    for (std::size_t n = kProfilePathSize; n < sizeof guarded; ++n) EXPECT_EQ(guarded[n], 'Z');
    EXPECT_EQ(FormatProfilePath(buf, sizeof buf, "qx121", 8), 0);
}

// Profile fixtures: a colour table and a curve set with values that show a
// byte-order slip, and the file that holds them.
class ProfileReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 rng(99);
        std::uniform_int_distribution<int> any(0, 65535);
        std::uniform_int_distribution<int> device(0, 1023);
        lut_.resize(kLutValues);
        // Device values stay within 0 to 1023, since the reader turns down a table with anything
        // higher. Curve points use all 16 bits.
        for (auto& v : lut_) v = static_cast<std::uint16_t>(device(rng));
        curves_.resize(kCurveSetValues);
        for (auto& v : curves_) v = static_cast<std::uint16_t>(any(rng));
        ctx().nMediaType = 1;
        ctx().wPrintMode = 0x300;
        // LutTag and CurveTag take their numbers from the context, so the tags must be selected
        // before a fixture file is built. Media 1, class 0x300 and natural give 0x8122 and 0xC122.
        SelectProfileTags(&ctx(), kRenderNatural);
    }

    EngineContext& ctx() { return engine_.ctx; }

    // The size is just what the directory claims; the data keeps its full length, so a wrong size
    // can be tested apart from a short file.
    test::ProfileTag LutTag(std::uint32_t size = kLutTagSize) const {
        return {ctx_const().nLutTag, test::TagData(lut_), size};
    }
    test::ProfileTag CurveTag(std::uint32_t size = kCurveTagSize) const {
        return {ctx_const().nCurveTag, test::TagData(curves_, kInkLimit), size};
    }
    const EngineContext& ctx_const() const { return engine_.ctx; }

    int Read(const std::vector<std::uint8_t>& bytes) {
        const fs::path file = dir_.Path() / "profile.qcm";
        test::WriteFile(file, bytes);
        return ReadProfileTables(&ctx(), file.c_str());
    }

    // Its two bytes differ, so reading them in the wrong order would give 0xC104, 49412. It is
    // also one above the built-in limit of class 0x300, which tells the two sources apart.
    static constexpr std::uint16_t kInkLimit = 0x04C1;  // 1217
    test::TempDir dir_;
    test::ColorEngine engine_;
    std::vector<std::uint16_t> lut_;
    std::vector<std::uint16_t> curves_;
};

TEST_F(ProfileReadTest, MinimalProfileIsReadIntoTheProfileBuffer) {
    EXPECT_EQ(ctx().nLutTag, 0x8122u);
    EXPECT_EQ(ctx().nCurveTag, 0xC122u);
    const std::vector<std::uint8_t> bytes = test::ProfileBytes({LutTag(), CurveTag()});
    ASSERT_EQ(bytes.size(), 44132u);
    // Big-endian, unlike the tag data: the count 2, then number, offset and size of each tag. The
    // second offset, 0x9A44, is 156 + 39336 = 39492, and adding its 4640 bytes gives the file size
    // of 44132.
    const std::uint8_t directory[] = {0, 0,   0,    2,    0,    0,    0x81, 0x22, 0,    0,
                                      0, 156, 0,    0,    0x99, 0xA8, 0,    0,    0xC1, 0x22,
                                      0, 0,   0x9A, 0x44, 0,    0,    0x12, 0x20};
    ASSERT_EQ(std::memcmp(bytes.data() + 128, directory, sizeof directory), 0);

    ctx().wInkLimit = 0;
    ASSERT_EQ(Read(bytes), 1);
    EXPECT_EQ(ctx().wInkLimit, 1217);
    EXPECT_TRUE(std::equal(lut_.begin(), lut_.end(), ctx().pProfileLut));
    EXPECT_TRUE(std::equal(curves_.begin(), curves_.end(), ctx().pCurveSet));
}

TEST_F(ProfileReadTest, FirstOfTwoEqualTagsCounts) {
    test::ProfileTag other = LutTag();
    // 0x1234 is 4660, above the highest device value, so reading this second table would make the
    // whole file fail.
    other.data = test::TagData(std::vector<std::uint16_t>(kLutValues, 0x1234));
    ASSERT_EQ(Read(test::ProfileBytes({LutTag(), other, CurveTag()})), 1);
    EXPECT_TRUE(std::equal(lut_.begin(), lut_.end(), ctx().pProfileLut));

    // A bad first entry is not rescued by a good second one.
    ASSERT_EQ(Read(test::ProfileBytes({LutTag(39335), LutTag(), CurveTag()})), 0);
}

TEST_F(ProfileReadTest, DamagedOrForeignFilesAreTurnedDown) {
    const std::vector<std::uint8_t> good = test::ProfileBytes({LutTag(), CurveTag()});
    auto patched = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(size));
    };
    struct Case {
        const char* pszWhat;
        std::vector<std::uint8_t> bytes;
    };
    // Byte 131 is the low byte of the tag count, so 1 leaves just the colour table counted. Byte
    // 149 belongs to the second entry's offset and moves it to about 15.8 million. The last row
    // puts 4 in the high byte of colour value 5000, which makes it 1024 or more. The cuts at 140,
    // 130 and 9 fall in the first directory entry, in the count and between the two version bytes.
    const Case cases[] = {
        {"version 02 10", test::ProfileBytes({LutTag(), CurveTag()}, 0x02, 0x10)},
        {"version 01 00", test::ProfileBytes({LutTag(), CurveTag()}, 0x01, 0x00)},
        {"no tags counted", patched(131, 0)},
        {"colour table missing", test::ProfileBytes({CurveTag()})},
        {"curve set missing", test::ProfileBytes({LutTag()})},
        {"colour table size 39335", test::ProfileBytes({LutTag(39335), CurveTag()})},
        {"colour table size 39337", test::ProfileBytes({LutTag(39337), CurveTag()})},
        {"curve set size 4639", test::ProfileBytes({LutTag(), CurveTag(4639)})},
        {"curve set outside the counted entries", patched(131, 1)},
        {"tag offset beyond the file", patched(132 + 12 + 5, 0xF0)},
        {"file ends inside the curve set", cut(good.size() - 1)},
        {"file ends inside the colour table", cut(20000)},
        {"file ends inside the directory", cut(140)},
        {"file ends before the count", cut(130)},
        {"file ends before the version", cut(9)},
        {"empty file", {}},
        {"device value above 1023", patched(156 + 32 + 2 * 5000 + 1, 0x04)},
    };
    for (const Case& c : cases) {
        ctx().wInkLimit = 77;
        EXPECT_EQ(Read(c.bytes), 0) << c.pszWhat;
    }
    EXPECT_EQ(Read(good), 1) << "the fixture itself is valid";
}

TEST_F(ProfileReadTest, MissingOrUnreadableFilesAreTurnedDown) {
    EXPECT_EQ(ReadProfileTables(&ctx(), (dir_.Path() / "absent.qcm").c_str()), 0);
    fs::create_directory(dir_.Path() / "dir.qcm");
    // On Linux a directory can be opened for reading, but reading from it fails, so refusal then
    // depends on checking the read and not just the open.
    EXPECT_EQ(ReadProfileTables(&ctx(), (dir_.Path() / "dir.qcm").c_str()), 0);
}

// Set-up through the model's directory. The root is fixed at build time, so
// these run only when it lies inside the build tree.
class ProfileSetupTest : public ProfileReadTest {
  protected:
    void SetUp() override {
        ProfileReadTest::SetUp();
        const std::string root = kPrinterRoot;
        // The added slash keeps a directory that merely starts with the same name from counting as
        // inside: with a build tree named build, a root in build2 beside it is refused.
        const std::string build = std::string(QN_BINARY_DIR) + "/";
        if (root.compare(0, build.size(), build) != 0)
            GTEST_SKIP() << "printer root outside the build tree";
        // The process number keeps test programs that run at the same time out of each other's
        // directories.
        model_ = "colortest" + std::to_string(getpid());
        infDir_ = fs::path(root) / model_ / "inf";
        fs::create_directories(infDir_);
        std::strcpy(GetRcInfo()->szModel, model_.c_str());
    }
    void TearDown() override {
        // TearDown runs after a skip in SetUp too. model_ is empty then, and without this test
        // remove_all would be given the printer root itself.
        if (!model_.empty()) {
            std::error_code ec;
            fs::remove_all(fs::path(kPrinterRoot) / model_, ec);
            GetRcInfo()->szModel[0] = '\0';
        }
    }

    // Runs the set-up for media 1 (profile "qnio06aa.qcm"), natural, class 0x300.
    void RunSetup(const std::vector<std::uint8_t>* bytes) {
        if (bytes != nullptr) test::WriteFile(infDir_ / "qnio06aa.qcm", *bytes);
        ctx().nDocumentType = 2;
        SetupColorTables(&ctx(), kRenderNatural);
    }

    std::string model_;
    fs::path infDir_;
};

TEST_F(ProfileSetupTest, ValidProfileReplacesTheBuiltinTables) {
    const std::vector<std::uint8_t> bytes = test::ProfileBytes({LutTag(), CurveTag()});
    RunSetup(&bytes);
    EXPECT_EQ(ctx().nLutTag, 0x8122u);
    EXPECT_EQ(ctx().pColorLut, ctx().pProfileLut);
    EXPECT_EQ(ctx().wInkLimit, 1217);
    EXPECT_TRUE(std::equal(lut_.begin(), lut_.end(), ctx().pColorLut));
    // The set-up also expands the curves it has read. Entry 1023 of the first ink comes from its
    // last point, 255, scaled from 65535 to 1023.
    EXPECT_EQ(ctx().pInkCurves[1023], curves_[255] * 1023 / 65535);
}

TEST_F(ProfileSetupTest, RejectedProfileFallsBackToTheBuiltinTables) {
    const std::vector<std::vector<std::uint8_t>> rejected = {
        test::ProfileBytes({LutTag(), CurveTag()}, 0x02, 0x10),
        test::ProfileBytes({LutTag(39335), CurveTag()}),
        test::ProfileBytes({LutTag()}),
    };
    for (const auto& bytes : rejected) {
        RunSetup(&bytes);
        EXPECT_EQ(ctx().pColorLut, kBuiltinColorTables[kLutNatural]);
        EXPECT_EQ(ctx().wInkLimit, 1216);
        // The reader uses the same buffer, so the built-in curves must have been copied over
        // anything a refused file left there.
        EXPECT_TRUE(std::equal(ctx().pCurveSet, ctx().pCurveSet + kCurveSetValues,
                               kBuiltinCurveSets[kCurvesNormalNatural]));
    }
    fs::remove(infDir_ / "qnio06aa.qcm");
    RunSetup(nullptr);
    EXPECT_EQ(ctx().pColorLut, kBuiltinColorTables[kLutNatural]);
}

TEST(ProfileSetup, NoModelDirectoryMeansBuiltinTables) {
    test::ColorEngine engine;
    // The model name is shared by the whole process, so the test sets it and doesn't count on what
    // ran before.
    std::strcpy(GetRcInfo()->szModel, "");  // an rc file that matched no model
    engine.ctx.nDocumentType = 1;
    engine.ctx.wPrintMode = 0x600;
    SetupColorTables(&engine.ctx, kRenderVivid);
    EXPECT_EQ(engine.ctx.pColorLut, kBuiltinColorTables[kLutVivid]);
    EXPECT_EQ(engine.ctx.wInkLimit, 928);
}

}  // namespace
}  // namespace qn
