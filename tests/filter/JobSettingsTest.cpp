// Loading the job settings: the settings into the job record, and the page
// geometry from the paper information.
#include <gtest/gtest.h>

#include <string>

#include "engine/setup/JobInfo.h"
#include "filter/JobSettings.h"
#include "src_header/qnfiletool.h"
#include "tests/filter/FilterTestSupport.h"

namespace qn {
namespace {

// Checks how SetJobSettings turns the chosen settings and a paper-information file into a job
// record. A test picks settings with Choose, which changes the shared record behind GetRcInfo,
// then calls Load with the text of the file and compares the result code, the job fields and the
// error text. Choices last through later Loads in the same test, so one test can step through
// several resolutions, and SetUp resets them between tests. The job record, in contrast, starts
// from zero on each Load.
class JobSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }
    void Choose(int item, const char* name) {
        // A failed ASSERT leaves only this helper; the calling test goes on with the former
        // choice.
        ASSERT_EQ(SetSelectionParam(item, name, GetRcInfo(), 0), 0) << name;
    }
    // SetJobSettings on a paper-information file holding `paperinf`.
    int Load(const std::string& paperinf) {
        const std::string path = dir.File("paperinf", paperinf);
        // Starting from zero lets the failure cases show that no size from an earlier load
        // remains.
        job = JobInfo{};
        job.pszPaperInfPath = path.c_str();
        test::StderrCapture capture;
        const int result = SetJobSettings(GetRcInfo(), &job);
        // The pointer refers to the local path string, so it is cleared before that string goes
        // away.
        job.pszPaperInfPath = nullptr;
        err = capture.Finish();
        return result;
    }
    test::TempDir dir;
    JobInfo job{};
    std::string err;
};

// The paper name ends at the colon and a free description follows; the two tab-separated numbers
// are the printable width and height in 600-dpi dots.
const std::string kA4Line = "A4:A4 210 x 297 mm\t4760\t6779\n";

TEST_F(JobSettingsTest, WorkedA4ExampleAtNormalAndDraft) {
    Choose(kParamPaperType, "A4");
    Choose(kParamResolution, "Normal");
    ASSERT_EQ(Load("Letter:Letter\t4905\t6364\n" + kA4Line), 0);
    // Points come from dots * 72 / 600, cut to whole points, plus a margin on both sides: 4760
    // gives 571 + 2 * 16 = 603, and 6779 gives 813 + 2 * 14 = 841. The bottom and right print
    // limits are the paper size less one margin, 841 - 14 = 827 and 603 - 16 = 587.
    EXPECT_EQ(job.nPaperWidthPt, 603);
    EXPECT_EQ(job.nPaperHeightPt, 841);
    EXPECT_EQ(job.nImageWidth, 4760);
    EXPECT_EQ(job.nImageHeight, 6779);
    EXPECT_EQ(job.nMarginTopPt, 14);
    EXPECT_EQ(job.nMarginLeftPt, 16);
    EXPECT_EQ(job.nPrintBottomPt, 827);
    EXPECT_EQ(job.nPrintRightPt, 587);
    EXPECT_EQ(job.nLineBytes, 14280);
    EXPECT_EQ(job.bBorderless, 0);
    EXPECT_EQ(err, "");

    Choose(kParamResolution, "Draft");
    ASSERT_EQ(Load(kA4Line), 0);
    // Draft divides the dots by 4 and drops the fraction, 6779 / 4 = 1694, while the paper size in
    // points stays the same as at Normal.
    EXPECT_EQ(job.nImageWidth, 1190);
    EXPECT_EQ(job.nImageHeight, 1694);
    EXPECT_EQ(job.nLineBytes, 3570);
    EXPECT_EQ(job.nPaperWidthPt, 603);
    EXPECT_EQ(job.nPaperHeightPt, 841);
    EXPECT_EQ(job.nPrintBottomPt, 827);
}

// The borderless flag is set at each resolution tried, but only Draft drops the margins. Widths
// are 5175 divided by 4, 2 and 1, rounded down.
TEST_F(JobSettingsTest, BorderlessMarginsOnlyInDraft) {
    Choose(kParamPaperType, "QnA4_B");
    const struct {
        const char* resolution;
        int top, left, width;
    } cases[] = {{"Draft", 0, 0, 1293}, {"Fast", 14, 16, 2587}, {"Highest", 14, 16, 5175}};
    for (const auto& c : cases) {
        Choose(kParamResolution, c.resolution);
        ASSERT_EQ(Load(kA4Line + "QnA4_B:A4 (Borderless)\t5175\t7230\n"), 0) << c.resolution;
        EXPECT_EQ(job.bBorderless, 1);
        EXPECT_EQ(job.nMarginTopPt, c.top) << c.resolution;
        EXPECT_EQ(job.nMarginLeftPt, c.left) << c.resolution;
        EXPECT_EQ(job.nImageWidth, c.width) << c.resolution;
        // The paper height keeps both 14-point margins even when the margin itself is 0: 867 + 28
        // = 895, so the bottom limit is 895 in Draft and 881 otherwise.
        EXPECT_EQ(job.nPrintBottomPt, 7230 * 72 / 600 + 28 - c.top);
    }
}

TEST_F(JobSettingsTest, OddWidthsAreTruncatedByTheScaling) {
    Choose(kParamPaperType, "A4");
    Choose(kParamResolution, "Fast");
    ASSERT_EQ(Load("A4:x\t4761\t6779\n"), 0);
    EXPECT_EQ(job.nImageWidth, 2380);
    // Taken from the width already cut, 2380 * 3 = 7140, so a line holds whole pixels.
    EXPECT_EQ(job.nLineBytes, 7140);
}

TEST_F(JobSettingsTest, PaperLineMatching) {
    Choose(kParamPaperType, "A4");
    Choose(kParamResolution, "Normal");
    const struct {
        const char* what;
        std::string file;
        int result, width, height;
        std::string message;
    } cases[] = {
        {"other names do not match", "A4x:x\t1\t2\nA4 :x\t3\t4\nQnA4_B:x\t5\t6\n", 7, 0, 0,
         "Error: A4: paper info not found in paperinf !!\n"},
        {"found after other papers", "Letter:x\t1\t2\nA4:x\t3\t4\n", 0, 3, 4, ""},
        {"only the first line counts", "A4:x\t10\nA4:x\t3\t4\n", 6, 0, 0,
         "Error: A4 :invalid format found in paperinf !!\n"},
        {"no tab at all", "A4:4760 6779\n", 6, 0, 0,
         "Error: A4 :invalid format found in paperinf !!\n"},
        {"extra fields ignored", "A4:\t100\t200\t300\tx\n", 0, 100, 200, ""},
        {"no description", "A4:\t100\t200\n", 0, 100, 200, ""},
        {"signs and blanks around the numbers", "A4:a\t +12 \t +34\n", 0, 12, 34, ""},
        {"the rest of the line after the height's digits", "A4:a\t12\t34xyz 5\n", 0, 12, 34, ""},
        {"no digits", "A4:a\twide\t100\n", 6, 0, 0,
         "ERROR: Printable width \"wide\" of paper A4 is not a whole number of dots (600 dpi).\n"
         "Error: A4 :invalid format found in paperinf !!\n"},
        {"beyond 16 bits", "A4:a\t100\t70000\n", 6, 0, 0,
         "ERROR: Printable height \"70000\" of paper A4 lies outside 1 to 32767 dots (600 dpi) "
         "at this resolution.\nError: A4 :invalid format found in paperinf !!\n"},
        {"crlf line", "A4:a\t100\t200\r\n", 0, 100, 200, ""},
        {"empty file", "", 7, 0, 0, "Error: A4: paper info not found in paperinf !!\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.file), c.result) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(job.nImageWidth, c.width) << c.what;
            EXPECT_EQ(job.nImageHeight, c.height) << c.what;
        } else {
            EXPECT_EQ(job.nPaperWidthPt, 0) << c.what;  // no geometry on failure
            EXPECT_EQ(job.nLineBytes, 0) << c.what;
        }
    }
}

// A width is the whole field between its tabs: a number with other
// characters after it is refused as a field without digits is.
TEST_F(JobSettingsTest, WidthFollowedByOtherCharactersIsNoWidth) {
    Choose(kParamPaperType, "A4");
    Choose(kParamResolution, "Normal");
    for (const std::string width : {"4760x", "4760.5", "1e3", "12mm", "4760 x", "0x10", "abc"}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(Load("A4:a\t" + width + "\t6779\n"), 6);
        EXPECT_EQ(err, "ERROR: Printable width \"" + width +
                           "\" of paper A4 is not a whole number of dots (600 dpi).\n"
                           "Error: A4 :invalid format found in paperinf !!\n");
        EXPECT_EQ(job.nImageWidth, 0);
    }
    for (const std::string width : {"4760", "+4760", " 4760", "4760 ", "04760"}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(Load("A4:a\t" + width + "\t6779\n"), 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(job.nImageWidth, 4760);
    }
}

// A file that is not there, and one that opens but cannot be read (a
// directory): both are files that cannot be opened, never a missing paper.
TEST_F(JobSettingsTest, PaperInformationThatCannotBeRead) {
    const std::string missing = (dir / "nothing").string();
    const std::string directory = dir.Path().string();
    for (const std::string& path : {missing, directory}) {
        SCOPED_TRACE(path);
        job = JobInfo{};
        job.pszPaperInfPath = path.c_str();
        test::StderrCapture capture;
        EXPECT_EQ(SetJobSettings(GetRcInfo(), &job), 1);
        EXPECT_EQ(capture.Finish(), "Error: " + path + " :cannot open file !!\n");
    }
}

// The numerical settings of a resource file outside the range every model's
// function list offers are taken as its nearest end, each with a warning;
// values inside it are taken as they are.
TEST_F(JobSettingsTest, NumbersOutsideTheOfferedRangeTakeItsNearestEnd) {
    const struct {
        int item;
        const char* text;
        int expected;
        std::string warning;
    } cases[] = {
        {kParamBrightness, "50", 50, ""},
        {kParamBrightness, "-50", -50, ""},
        {kParamBrightness, "51", 50,
         "Brightness=51 in the resource file lies outside -50 to 50: 50"},
        {kParamBrightness, "9999", 50,
         "Brightness=9999 in the resource file lies outside -50 to 50: 50"},
        {kParamBrightness, "32767", 50,
         "Brightness=32767 in the resource file lies outside -50 to 50: 50"},
        {kParamBrightness, "-51", -50,
         "Brightness=-51 in the resource file lies outside -50 to 50: -50"},
        {kParamContrast, "-32768", -50,
         "Contrast=-32768 in the resource file lies outside -50 to 50: -50"},
        {kParamRedKey, "128", 50, "RedKey=128 in the resource file lies outside -50 to 50: 50"},
        {kParamGreenKey, "-129", -50,
         "GreenKey=-129 in the resource file lies outside -50 to 50: -50"},
        {kParamBlueKey, "300", 50, "BlueKey=300 in the resource file lies outside -50 to 50: 50"},
        {kParamCopies, "99", 99, ""},
        {kParamCopies, "500", 99, "Copies=500 in the resource file lies outside 1 to 99: 99"},
        {kParamCopies, "0", 1, "Copies=0 in the resource file lies outside 1 to 99: 1"},
        {kParamCopies, "-3", 1, "Copies=-3 in the resource file lies outside 1 to 99: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ResetRcInfo();
        Choose(kParamPaperType, "A4");
        SetNumericalParam(c.item, c.text, GetRcInfo(), 0);
        ASSERT_EQ(Load(kA4Line), 0);
        const int taken[] = {job.nCopies, job.nBrightness, job.nContrast,
                             job.nRedKey, job.nGreenKey,   job.nBlueKey};
        const int index = c.item == kParamCopies ? 0 : c.item - kParamBrightness + 1;
        EXPECT_EQ(taken[index], c.expected);
        EXPECT_EQ(err, c.warning.empty() ? "" : "WARNING: " + c.warning + " is used.\n");
    }
}

// Names become numeric codes and number texts become signed values. The five adjustments differ in
// size and alternate in sign, so a swapped pair or a lost sign would show.
TEST_F(JobSettingsTest, SettingsCopiedIntoTheJobRecord) {
    RcInfo* rc = GetRcInfo();
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", "MyQX121");
    Choose(kParamMedia, "QuarnelGlossy");
    Choose(kParamPaperType, "EnvDL");
    Choose(kParamPaperThick, "Thick");
    Choose(kParamPaperSource, "Tray2");
    Choose(kParamColorOrMono, "Mono");
    Choose(kParamCollate, "ON");
    Choose(kParamDocument, "Custom");
    Choose(kParamColorMatch, "Vivid");
    Choose(kParamHalfTone, "Dither");
    Choose(kParamColorEnhance, "ON");
    Choose(kParamSlowDrying, "ON");
    Choose(kParamMirror, "ON");
    Choose(kParamBiDir, "OFF");
    SetNumericalParam(kParamCopies, "3", rc, 0);
    SetNumericalParam(kParamBrightness, "-5", rc, 0);
    SetNumericalParam(kParamContrast, "6", rc, 0);
    SetNumericalParam(kParamRedKey, "-7", rc, 0);
    SetNumericalParam(kParamGreenKey, "8", rc, 0);
    SetNumericalParam(kParamBlueKey, "-9", rc, 0);
    // The line must name the paper chosen above, or the load would end with result 7.
    ASSERT_EQ(Load("EnvDL:x\t2405\t4964\n"), 0);
    EXPECT_STREQ(job.szPrinterName, "MyQX121");
    EXPECT_EQ(job.nMedia, 5);
    // No resolution is chosen in this test, so the value left by ResetRcInfo shows through.
    EXPECT_EQ(job.nResolution, 1);  // the built-in Fast
    EXPECT_EQ(job.nBiDir, 0);
    EXPECT_EQ(job.nMirror, 1);
    EXPECT_EQ(job.nPaperType, 27);
    EXPECT_EQ(job.nPaperThick, 3);
    EXPECT_EQ(job.nPaperSource, 2);
    EXPECT_EQ(job.nColorOrMono, 0);
    EXPECT_EQ(job.nCollate, 1);
    EXPECT_EQ(job.nDocument, 12);
    EXPECT_EQ(job.nColorMatch, 2);
    EXPECT_EQ(job.nHalfTone, 0);
    EXPECT_EQ(job.nColorEnhance, 1);
    EXPECT_EQ(job.nSlowDrying, 1);
    EXPECT_EQ(job.nCopies, 3);
    EXPECT_EQ(job.nBrightness, -5);
    EXPECT_EQ(job.nContrast, 6);
    EXPECT_EQ(job.nRedKey, -7);
    EXPECT_EQ(job.nGreenKey, 8);
    EXPECT_EQ(job.nBlueKey, -9);
}

// Printable sizes are checked as converted, before the 16-bit record holds
// them: at least one dot at the job's resolution, the width within the
// engine's line buffers, the height within the 16-bit page geometry. The
// message names the field as it stands in the file, in the file's 600-dpi dots.
TEST_F(JobSettingsTest, PrintableSizeLimitsByResolution) {
    Choose(kParamPaperType, "A4");
    const struct {
        const char* resolution;
        // The number of 600-dpi dots in the file that make one raster pixel, and so also the
        // smallest size accepted.
        int scale;
        int limit;  // widest raster in pixels at the print resolution
    } cases[] = {{"Draft", 4, 3088}, {"Fast", 2, 3088},  {"Normal", 1, 6176},
                 {"Fine", 1, 6176},  {"Photo", 1, 6176}, {"Highest", 1, 6176}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        Choose(kParamResolution, c.resolution);
        // The largest file width that still scales down to the limit: for Draft 3088 * 4 + 3 =
        // 12355, which gives 3088, while 12356 would give 3089.
        const int widest = c.limit * c.scale + c.scale - 1;
        const std::string range = " dots (600 dpi) at this resolution.\n";
        const std::string format = "Error: A4 :invalid format found in paperinf !!\n";
        // Each bound is tried on both sides. In Draft a width of 4 gives one pixel and 3 gives
        // none. The height bound applies to the number in the file: 32768 is refused in Draft too,
        // although a quarter of it would fit in 16 bits.
        const struct {
            std::string width;
            std::string height;
            std::string message;  // empty: accepted
        } sizes[] = {
            {std::to_string(widest), "32767", ""},
            {std::to_string(c.scale), std::to_string(c.scale), ""},
            {std::to_string(widest + 1), "100",
             "ERROR: Printable width \"" + std::to_string(widest + 1) +
                 "\" of paper A4 lies "
                 "outside " +
                 std::to_string(c.scale) + " to " + std::to_string(widest) + range},
            {std::to_string(c.scale - 1), "100",
             "ERROR: Printable width \"" + std::to_string(c.scale - 1) +
                 "\" of paper A4 lies "
                 "outside " +
                 std::to_string(c.scale) + " to " + std::to_string(widest) + range},
            {"100", "32768",
             "ERROR: Printable height \"32768\" of paper A4 lies outside " +
                 std::to_string(c.scale) + " to 32767" + range},
        };
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.width + " x " + size.height);
            const int result = Load("A4:x\t" + size.width + "\t" + size.height + "\n");
            if (size.message.empty()) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(err, "");
                EXPECT_EQ(job.nImageWidth, std::stoi(size.width) / c.scale);
                EXPECT_EQ(job.nImageHeight, std::stoi(size.height) / c.scale);
                EXPECT_EQ(job.nLineBytes, job.nImageWidth * 3);
            } else {
                EXPECT_EQ(result, 6);
                // The line naming the bad field comes first, followed by the general format error.
                EXPECT_EQ(err, size.message + format);
                EXPECT_EQ(job.nImageWidth, 0);
                EXPECT_EQ(job.nImageHeight, 0);
            }
        }
    }
}

}  // namespace
}  // namespace qn
