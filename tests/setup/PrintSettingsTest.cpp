// The print-settings record and page geometry made from a job's settings.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "src_header/qnfiletool.h"
#include "tests/support/JobRecords.h"

namespace qn {
namespace {

// Settings chosen by value name, as a resource file would set them.
using Choices = std::vector<std::pair<int, const char*>>;

class PrintSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }
    void Choose(const Choices& choices) {
        for (const auto& [item, name] : choices)
            ASSERT_EQ(SetSelectionParam(item, name, GetRcInfo(), 0), 0) << name;
    }
    void Build(const JobInfo& job) {
        ps = PageState{};
        ps.pSettings = &s;
        BuildPrintSettings(&job, &ps);
    }
    PrintSettings s{};
    PageState ps{};
};

TEST_F(PrintSettingsTest, A4GeometryAndBands) {
    Choose({{kParamPaperType, "A4"}});
    Build(test::A4JobInfo());
    EXPECT_EQ(s.wMarginTop, 14);
    EXPECT_EQ(s.wMarginLeft, 16);
    EXPECT_EQ(s.wPaperHeight, 1401);
    EXPECT_EQ(s.wPaperWidth, 1005);
    EXPECT_EQ(s.wUnit, 72);
    EXPECT_EQ(s.wPrintRight, 587);
    EXPECT_EQ(s.wPrintBottom, 827);
    EXPECT_EQ(s.wPaperSize, 9);
    EXPECT_EQ(ps.wPaperWidth120, 1005);
    EXPECT_EQ(ps.wPaperHeight120, 1401);
    EXPECT_EQ(ps.wLineBytes, 14280);
    EXPECT_EQ(ps.wBandHeight, 512);
    EXPECT_EQ(ps.wBandCount, 14);
    EXPECT_EQ(ps.wLastBandHeight, 123);
    EXPECT_EQ(ps.wInputKind, 1);
    EXPECT_EQ(s.wEngineFlags, 0x0064);
}

TEST_F(PrintSettingsTest, BandSplitByImageHeight) {
    const struct {
        int height, bands, last;
    } cases[] = {{6779, 14, 123}, {1024, 2, 512}, {512, 1, 512},
                 {1300, 3, 276},  {1, 1, 1},      {0, 0, 512}};
    for (const auto& c : cases) {
        JobInfo job = test::A4JobInfo();
        job.nImageHeight = static_cast<std::int16_t>(c.height);
        Build(job);
        EXPECT_EQ(ps.wBandCount, c.bands) << c.height;
        EXPECT_EQ(ps.wLastBandHeight, c.last) << c.height;
    }
}

TEST_F(PrintSettingsTest, LineBytesKeepTheirLowSixteenBits) {
    JobInfo job = test::A4JobInfo();
    job.nLineBytes = 6176 * 3;  // 18528 fits; a wider line would not
    Build(job);
    EXPECT_EQ(ps.wLineBytes, 18528);
    job.nLineBytes = 40000;
    Build(job);
    EXPECT_EQ(ps.wLineBytes, static_cast<std::int16_t>(40000 - 65536));
}

TEST_F(PrintSettingsTest, SettingNamesToIndexesAndFlags) {
    const struct {
        Choices choices;
        int resolution, color, source;
        unsigned docFlags, mediaFlags;
    } cases[] = {
        {{}, 1, 1, 0, 0x0010 | 0x0200 | 4, 0x39},  // built-in defaults: Fast, Color, AUTO, Photo
        {{{kParamResolution, "Draft"}, {kParamColorOrMono, "Mono"}, {kParamPaperSource, "Tray1"}},
         0,
         0,
         1,
         0x0210 | 4,
         0x39},
        {{{kParamResolution, "Highest"}, {kParamPaperSource, "Tray2"}, {kParamPaperType, "QnA4_B"}},
         5,
         1,
         2,
         0x0210 | 4,
         0x79},
        {{{kParamDocument, "Custom"},
          {kParamHalfTone, "Dither"},
          {kParamColorMatch, "None"},
          {kParamSlowDrying, "ON"},
          {kParamColorEnhance, "OFF"},
          {kParamBiDir, "OFF"},
          {kParamMirror, "OFF"}},
         1,
         1,
         0,
         0x4000 + 0x0100 + 12,
         0x39},
        {{{kParamDocument, "Graphics"},
          {kParamColorMatch, "Vivid"},
          {kParamMirror, "ON"},
          {kParamColorEnhance, "ON"},
          {kParamPaperThick, "Thick"}},
         1,
         1,
         0,
         8 | 0x0010 | 0x0040 | 0x0080 | 0x0200 | 0x0400,
         0x39},
    };
    for (const auto& c : cases) {
        ResetRcInfo();
        Choose(c.choices);
        Build(test::A4JobInfo());
        EXPECT_EQ(s.wResolutionIndex, c.resolution);
        EXPECT_EQ(ps.wColor, c.color);
        EXPECT_EQ(ps.wPaperSource, c.source);
        EXPECT_EQ(s.wDocFlags, c.docFlags);
        EXPECT_EQ(s.wMediaFlags, c.mediaFlags);
    }
}

TEST_F(PrintSettingsTest, ResolutionNamesAndUnknownNames) {
    // Matching is case-sensitive: "draft" is unknown and gets 2, as null does. That is also the
    // index of "Normal", so the result alone can't reveal an unknown name.
    const struct {
        const char* name;
        int index;
    } cases[] = {{"Draft", 0}, {"Fast", 1},    {"Normal", 2}, {"Fine", 3},
                 {"Photo", 4}, {"Highest", 5}, {"draft", 2},  {nullptr, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionIndexFromName(c.name), c.index) << (c.name ? c.name : "null");
}

TEST_F(PrintSettingsTest, MediaNegativeBecomesZero) {
    JobInfo job = test::A4JobInfo();
    job.nMedia = -3;
    Build(job);
    EXPECT_EQ(s.wMedia, 0);
    job.nMedia = 5;
    Build(job);
    EXPECT_EQ(s.wMedia, 5);
}

TEST_F(PrintSettingsTest, ColourAdjustmentsOnlyWithColorEnhance) {
    JobInfo job = test::A4JobInfo();
    job.nBrightness = -3;
    job.nContrast = 5;
    job.nRedKey = -1;
    job.nGreenKey = 2;
    job.nBlueKey = -20;
    Build(job);  // ColorEnhance OFF
    EXPECT_EQ(s.wBrightContrast, 0);
    EXPECT_EQ(s.wRedGreen, 0);
    EXPECT_EQ(s.wBlueKey, 0x0200);

    Choose({{kParamColorEnhance, "ON"}});
    Build(job);
    EXPECT_EQ(s.wBrightContrast, 0x05FD);
    EXPECT_EQ(s.wRedGreen, 0x02FF);
    EXPECT_EQ(s.wBlueKey, 0x02EC);

    Choose({{kParamColorOrMono, "Mono"}});  // mono inverts the brightness
    Build(job);
    EXPECT_EQ(s.wBrightContrast, 0x0503);
}

TEST(PaperSizeCode, ByNameThenBySizeThenUserSize) {
    // Sizes matter only when the name is not found, and 256 is the result when neither matches.
    // Height 1210 still yields 13 but 1209 does not, which pins the lower edge of the accepted
    // range.
    const struct {
        const char* name;
        int height, width, code;
    } cases[] = {
        {"A4", 1401, 1005, 9},     {"B5", 0, 0, 34},  // the second B5 row is never found by name
        {"NoSuch", 1320, 1018, 1}, {"NoSuch", 1330, 1018, 256},
        {nullptr, 1215, 860, 13},  {nullptr, 1210, 855, 13},
        {nullptr, 1209, 860, 256}, {"QnHagaki_B", 0, 0, 43},
        {"Env10", 0, 0, 20},       {"", 698, 471, 43},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindPaperSizeCode(c.name, c.height, c.width), c.code)
            << (c.name ? c.name : "null") << " " << c.height << "x" << c.width;
    }
}

TEST(PaperSizeCode, EveryPaperTypeNameIsInTheTable) {
    const ParamItem& paper = GetRcInfo()->pItems[kParamPaperType];
    for (int i = 0; i < paper.nCount; ++i) {
        // Zero sizes force a match by name. Inner value 13 is expected as 34 because the name
        // search stops at the first B5 row.
        EXPECT_EQ(FindPaperSizeCode(paper.ppszValue[i], 0, 0),
                  paper.pnInner[i] == 13 ? 34 : paper.pnInner[i])
            << paper.ppszValue[i];
    }
}

}  // namespace
}  // namespace qn
