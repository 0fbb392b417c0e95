// inkfilter run as the spooler runs it: the command line and its failures,
// the settings files, and whole jobs whose command stream is checked frame
// by frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/filter/FilterTestSupport.h"
#include "tests/support/CommandStream.h"

namespace qn {
namespace {

using test::RunProgram;
using test::TempDir;

// A small paper keeps the jobs quick: 64 x 40 dots at 600 dpi.
const std::string kPaperInf =
    "Letter:Letter\t4905\t6364\n"
    "A4:A4 small\t64\t40\n"
    "QnA4_B:A4 small borderless\t72\t48\n";

// The settings must follow the [QX121] line: the badrc case below puts a setting ahead of it, and
// the filter then rejects the printer name with status 5.
std::string RcFile(const std::string& settings) {
    return "[QX121]\n" + settings;
}

// GoogleTest builds a new fixture for each test, so a test may point rc at other settings without
// touching its neighbours. Tests that need a different paper or resolution reassign rc before they
// call Filter, which receives the paths as ordinary arguments.
class FilterEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pi = dir.File("paperinf", kPaperInf);
        rc = dir.File("rc", RcFile("PaperType=A4\nRResolution=Normal\n"));
        // The spool directory is kept apart from the input files because the uncollated copies
        // test requires it to be empty once the job is over.
        std::filesystem::create_directory(dir / "spool");
    }
    // Runs the filter with args and waits for its result. The text for standard input goes through
    // a file in dir, and when none is given that file is empty: a run without a page file then
    // ends with "No pages found!" instead of waiting for input. TMPDIR points at the spool
    // directory, so temporary files land where a test can look for them.
    test::RunResult Filter(std::vector<std::string> args, const std::string& stdinText = "") {
        args.insert(args.begin(), QN_INKFILTER);
        const std::string in = dir.File("stdin", stdinText);
        return RunProgram(args, in, {"TMPDIR=" + (dir / "spool").string()});
    }
    // A page of the paper's size at the resolution, all one colour.
    static std::string Page(int width, int height, char value = '\x40') {
        // Three equal bytes per pixel make a neutral grey. The product is formed in int before the
        // cast; the largest page used here, 1226 x 1591, needs 5851698 bytes and fits easily.
        return test::PpmPage(width, height,
                             std::string(static_cast<std::size_t>(width * height * 3), value));
    }
    TempDir dir;
    std::string pi;
    std::string rc;
};

TEST_F(FilterEndToEndTest, CommandLineAndSettingsFailures) {
    const std::string page = dir.File("page.ppm", Page(64, 40));
    const std::string missing = (dir / "missing").string();
    const std::string badRc = dir.File("badrc", "Media=Plain\n[QX121]\n");
    const std::string noA4 = dir.File("noa4", "Letter:x\t100\t100\n");
    const std::string oneTab = dir.File("onetab", "A4:x\t64\n");
    const std::string wide = dir.File("wide", "A4:x\t6177\t40\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{}, "Error: invalid option !!\n", 2},
        {{"-rc", rc, "-pi"}, "Error: invalid option !!\n", 2},
        {{"-pi", pi}, "Error: invalid option !!\n", 2},
        {{"-pi", pi, "-rc", rc, page, "y"}, "Error: y :invalid option !!\n", 2},
        {{"-pi", pi, "-rc", rc, missing}, "Error: " + missing + " :cannot open file !!\n", 1},
        {{"-pix", "-pi", pi, "-rc", rc}, "Error: -pix :cannot open file !!\n", 1},
        {{"-h"}, "Error: -h :cannot open file !!\n", 1},
        {{"-pi", pi, "-rc", "-pi"}, "Error: -pi :cannot open file !!\n", 1},
        {{"-pi", pi, "-rc", missing}, "Error: " + missing + " :cannot open file !!\n", 1},
        {{"-pi", pi, "-rc", badRc}, "Error: invalid printer name at rc-file !!\n", 5},
        {{"-pi", missing, "-rc", rc}, "Error: " + missing + " :cannot open file !!\n", 1},
        {{"-pi", dir.Path().string(), "-rc", rc},
         "Error: " + dir.Path().string() + " :cannot open file !!\n",
         1},
        {{"-pi", pi, "-rc", dir.Path().string()},
         "Error: " + dir.Path().string() + " :cannot open file !!\n",
         1},
        {{"-pi", pi, "-rc", rc, dir.Path().string()},
         "Error: " + dir.Path().string() + " :cannot open file !!\n",
         1},  // a directory opens, but no page can be read from it
        {{"-pi", noA4, "-rc", rc}, "Error: A4: paper info not found in paperinf !!\n", 7},
        {{"-pi", oneTab, "-rc", rc}, "Error: A4 :invalid format found in paperinf !!\n", 6},
        {{"-pi", wide, "-rc", rc},
         "ERROR: Printable width \"6177\" of paper A4 lies outside 1 to 6176 dots (600 dpi) at "
         "this resolution.\n"
         "Error: A4 :invalid format found in paperinf !!\n",
         6},
        {{"-pi", missing, "-pi", pi, "-rc", rc},
         "ERROR: No pages found!\n",
         1},  // the last -pi counts
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const test::RunResult r = Filter(c.args);
        EXPECT_EQ(r.sErr, c.err) << line;
        EXPECT_EQ(r.nExitStatus, c.status) << line;
        EXPECT_EQ(r.sOut, "") << line;
    }
}

// Absurd printable sizes are refused before any page, naming the value as it
// stands in the file: none of them may be cut to 16 bits and printed as
// some other size, or as a blank sheet.
TEST_F(FilterEndToEndTest, AbsurdPaperSizesAreRefusedBeforeAnyPage) {
    const std::string range = " dots (600 dpi) at this resolution.";
    const std::string notWhole = " is not a whole number of dots (600 dpi).";
    const struct {
        const char* width;
        const char* height;
        const char* resolution;
        std::string message;
    } cases[] = {
        {"70000", "40", "Normal", "width \"70000\" of paper A4 lies outside 1 to 6176" + range},
        {"0", "40", "Normal", "width \"0\" of paper A4 lies outside 1 to 6176" + range},
        {"abc", "40", "Normal", "width \"abc\" of paper A4" + notWhole},
        {"64x", "40", "Normal", "width \"64x\" of paper A4" + notWhole},
        {"64.5", "40", "Normal", "width \"64.5\" of paper A4" + notWhole},
        {"65536", "40", "Normal", "width \"65536\" of paper A4 lies outside 1 to 6176" + range},
        {"2147483648", "40", "Normal",
         "width \"2147483648\" of paper A4 lies outside 1 to 6176" + range},
        {"100000", "40", "Fast", "width \"100000\" of paper A4 lies outside 2 to 6177" + range},
        {"3", "40", "Draft", "width \"3\" of paper A4 lies outside 4 to 12355" + range},
        {"64", "0", "Normal", "height \"0\" of paper A4 lies outside 1 to 32767" + range},
        {"64", "-5", "Normal", "height \"-5\" of paper A4 lies outside 1 to 32767" + range},
        {"64", "abc", "Normal", "height \"abc\" of paper A4" + notWhole},
        {"64", "70000", "Normal", "height \"70000\" of paper A4 lies outside 1 to 32767" + range},
        {"64", "", "Draft", "height \"\" of paper A4" + notWhole},
    };
    const std::string page = dir.File("page.ppm", Page(64, 40));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " at " + c.resolution);
        const std::string paperinf =
            dir.File("absurd", std::string("A4:x\t") + c.width + "\t" + c.height + "\n");
        const std::string settings = dir.File(
            "absurdrc", RcFile("PaperType=A4\nRResolution=" + std::string(c.resolution) + "\n"));
        const test::RunResult r = Filter({"-pi", paperinf, "-rc", settings, page});
        EXPECT_EQ(r.sErr, "ERROR: Printable " + c.message +
                              "\nError: A4 :invalid format found in paperinf !!\n");
        EXPECT_EQ(r.nExitStatus, 6);
        EXPECT_EQ(r.sOut, "");
    }
}

// The same text with CR LF line ends, as editors of other systems save it.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Settings files as people edit them print exactly as the files inkconfig
// writes: saved with CR LF line ends (every setting kept), or with numbers
// beyond the range the models offer (each taken as the nearest end of the
// range, with a warning).
TEST_F(FilterEndToEndTest, EditedSettingsFilesPrintAsTheFilesTheyMean) {
    const std::string base = "PaperType=A4\nRResolution=Normal\nColorEnhance=ON\nColorOrMono=";
    const struct {
        const char* what;
        std::string settings;
        std::string paperinf;
        std::string meant;
        std::string warnings;
    } cases[] = {
        {"CR LF line ends", WithCrLf(RcFile(base + "Mono\nBrightness=20\nCopies=2\n")),
         WithCrLf(kPaperInf), base + "Mono\nBrightness=20\nCopies=2\n", ""},
        {"brightness just beyond", RcFile(base + "Color\nBrightness=51\n"), kPaperInf,
         base + "Color\nBrightness=50\n",
         "WARNING: Brightness=51 in the resource file lies outside -50 to 50: 50 is used.\n"},
        {"adjustments far beyond", RcFile(base + "Color\nBrightness=32767\nContrast=-9999\n"),
         kPaperInf, base + "Color\nBrightness=50\nContrast=-50\n",
         "WARNING: Brightness=32767 in the resource file lies outside -50 to 50: 50 is used.\n"
         "WARNING: Contrast=-9999 in the resource file lies outside -50 to 50: -50 is used.\n"},
        {"copies beyond", RcFile(base + "Mono\nCopies=500\n"), kPaperInf,
         base + "Mono\nCopies=99\n",
         "WARNING: Copies=500 in the resource file lies outside 1 to 99: 99 is used.\n"},
    };
    const std::string page = dir.File("page.ppm", Page(64, 40, '\x60'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::RunResult meant =
            Filter({"-pi", pi, "-rc", dir.File("meant", RcFile(c.meant)), page});
        ASSERT_EQ(meant.nExitStatus, 0) << meant.sErr;
        const test::RunResult r = Filter({"-pi", dir.File("edited-pi", c.paperinf), "-rc",
                                          dir.File("edited-rc", c.settings), page});
        EXPECT_EQ(r.nExitStatus, 0);
        EXPECT_EQ(r.sErr, c.warnings + meant.sErr);
        EXPECT_TRUE(r.sOut == meant.sOut)
            << r.sOut.size() << " bytes against " << meant.sOut.size();
    }
}

// A thread count that is none is named in one warning, and the job prints
// with the default count, byte for byte as with any other.
TEST_F(FilterEndToEndTest, ThreadCountThatIsNoneIsNamedInAWarning) {
    const std::string page = dir.File("page.ppm", Page(64, 40));
    const test::RunResult reference = Filter({"-pi", pi, "-rc", rc, page});
    ASSERT_EQ(reference.nExitStatus, 0);
    const struct {
        std::string value;
        std::string shown;
    } bad[] = {{"0", "0"},
               {"-1", "-1"},
               {"65", "65"},
               {"abc", "abc"},
               {"", ""},
               {"4x", "4x"},
               {"99999999999999999999", "99999999999999999999"},
               {"2\nERROR: x", "2?ERROR: x"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.value);
        const test::RunResult r = RunProgram({QN_INKFILTER, "-pi", pi, "-rc", rc, page}, "",
                                             {"INKFILTER_THREADS=" + c.value});
        EXPECT_EQ(r.sErr, "WARNING: INKFILTER_THREADS=\"" + c.shown +
                              "\" is not a thread count from 1 to 64; the default is used.\n" +
                              reference.sErr);
        EXPECT_EQ(r.nExitStatus, 0);
        EXPECT_TRUE(r.sOut == reference.sOut);
    }
    for (const char* good : {"1", "2", "64"}) {
        const test::RunResult r = RunProgram({QN_INKFILTER, "-pi", pi, "-rc", rc, page}, "",
                                             {std::string("INKFILTER_THREADS=") + good});
        EXPECT_EQ(r.sErr, reference.sErr) << good;
        EXPECT_TRUE(r.sOut == reference.sOut) << good;
    }
}

// Headers the filter cannot read a page from: refused as a malformed header
// is, with a line that says why. Pages before stay printed.
TEST_F(FilterEndToEndTest, PagesThatCannotBeReadEndTheJob) {
    const std::string good = Page(64, 40);
    const std::string why = " cannot be read: ";
    const std::string phase = "Error: error occurred at print phase !!\n";
    // The reason is the text after "Page N ", which lets one entry serve for the bad page in first
    // and in second place. In the last case the raster would need about 3 x 10^20 bytes, more than
    // a 64-bit count can hold.
    const struct {
        const char* what;
        std::string header;
        std::string reason;
    } cases[] = {
        {"16-bit samples", "P6\n64 40\n65535\n",
         "(64x40, maxval 65535)" + why + "only 8-bit pages (maxval 255) can be printed"},
        {"maxval 1", "P6\n64 40\n1\n",
         "(64x40, maxval 1)" + why + "only 8-bit pages (maxval 255) can be printed"},
        {"no pixel", "P6\n0 40\n255\n",
         "(0x40, maxval 255)" + why + "a page needs at least one pixel and line"},
        {"no line", "P6\n64 0\n255\n",
         "(64x0, maxval 255)" + why + "a page needs at least one pixel and line"},
        {"negative", "P6\n-64 40\n255\n",
         "(-64x40, maxval 255)" + why + "a page needs at least one pixel and line"},
        {"too large to count", "P6\n9999999999 9999999999\n255\n",
         "(9999999999x9999999999, maxval 255)" + why + "its raster is too large to count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Six bytes per pixel are enough even for 16-bit samples of a 64 x 40 page, so that case
        // fails because of its header and not because data is short.
        const std::string bad = c.header + std::string(64 * 40 * 6, '\x20');
        // With the bad page first, nothing has been printed: the job also reports that no pages
        // were found, ends with status 1 and writes no stream.
        const test::RunResult first = Filter({"-pi", pi, "-rc", rc}, bad);
        EXPECT_EQ(first.sErr,
                  "ERROR: Page 1 " + c.reason + ".\n" + phase + "ERROR: No pages found!\n");
        EXPECT_EQ(first.nExitStatus, 1);
        EXPECT_EQ(first.sOut, "");

        // With a good page ahead of it, the same header ends the job with status 0, and the
        // finished sheet remains a complete stream.
        const test::RunResult second = Filter({"-pi", pi, "-rc", rc}, good + bad);
        EXPECT_EQ(second.sErr, "ERROR: Page 2 " + c.reason + ".\n" + phase +
                                   "INFO: The printer is ready to print.\n");
        EXPECT_EQ(second.nExitStatus, 0);
        const test::ParsedStream s = test::ParseCommandStream(second.sOut);
        ASSERT_TRUE(s.bOk) << s.error;
        EXPECT_EQ(s.sheets.size(), 1u);
    }
}

TEST_F(FilterEndToEndTest, OnePageFromStandardInput) {
    // No file argument is given, so the page is read from standard input. The options come in the
    // opposite order to the other tests, which must make no difference.
    const test::RunResult r = Filter({"-rc", rc, "-pi", pi}, Page(64, 40));
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(r.sErr, "INFO: The printer is ready to print.\n");
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    // These three bytes of the sheet's setup depend on the resolution; the table in
    // EveryResolutionColourAndMonoFramesItsSheets lists them for each one.
    EXPECT_EQ(s.sheets[0].setup.substr(5, 3), std::string("\x52\x02\x02", 3));  // Normal
    EXPECT_EQ(s.sheets[0].nRowBytesCommands, 1);
    EXPECT_FALSE(s.sheets[0].bHeldFormFeed);
    // The stream must finish with a form feed for the last sheet and then ESC @.
    EXPECT_EQ(r.sOut.substr(r.sOut.size() - 3), std::string("\x0C\x1B\x40", 3));
}

TEST_F(FilterEndToEndTest, UncollatedCopiesFromAFile) {
    rc = dir.File(
        "rc",
        RcFile("PaperType=A4\nRResolution=Normal\nCopies=2\nCollate=OFF\nDocument=Graphics\n"));
    // Two greys make the pages differ, so neither is a mere repeat of the other.
    const std::string pages = dir.File("pages.ppm", Page(64, 40, '\x10') + Page(64, 40, '\x70'));
    const test::RunResult r = Filter({"-pi", pi, "-rc", rc, pages});
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(r.sErr, "INFO: The printer is ready to print.\n");
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    // Uncollated copies are sent by the filter itself: 2 pages times 2 copies make 4 sheets.
    ASSERT_EQ(s.sheets.size(), 4u);
    for (const test::ParsedSheet& sheet : s.sheets) EXPECT_EQ(sheet.setup, s.sheets[0].setup);
    EXPECT_EQ(dir.EntryCount() > 0, true);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "spool"));  // spool files removed
}

TEST_F(FilterEndToEndTest, CollatedCopiesPrintEachPageOnce) {
    rc = dir.File("rc", RcFile("PaperType=A4\nRResolution=Normal\nCopies=3\nCollate=ON\n"));
    const test::RunResult r = Filter({"-pi", pi, "-rc", rc}, Page(64, 40) + Page(64, 40));
    EXPECT_EQ(r.nExitStatus, 0);
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    // With Collate=ON the Copies value does not multiply the sheets: 2 pages stay 2 sheets
    // although 3 copies are asked for.
    EXPECT_EQ(s.sheets.size(), 2u);
}

TEST_F(FilterEndToEndTest, NoPagesAndMalformedHeaders) {
    // Empty input is simply a job without pages, so the print phase error is not reported here,
    // unlike the malformed header below.
    test::RunResult r = Filter({"-pi", pi, "-rc", rc}, "");
    EXPECT_EQ(r.nExitStatus, 1);
    EXPECT_EQ(r.sErr, "ERROR: No pages found!\n");
    EXPECT_EQ(r.sOut, "");

    // P3 is the plain text form of PPM; the filter takes it as a malformed header and gives no
    // "Page 1" reason.
    r = Filter({"-pi", pi, "-rc", rc}, "P3\n64 40\n255\n");
    EXPECT_EQ(r.nExitStatus, 1);
    EXPECT_EQ(r.sErr, "Error: error occurred at print phase !!\nERROR: No pages found!\n");
    EXPECT_EQ(r.sOut, "");

    // The next header must start right after the last pixel. A single stray newline there makes it
    // malformed, which ends the job but keeps the first sheet and status 0.
    r = Filter({"-pi", pi, "-rc", rc}, Page(64, 40) + "\n" + Page(64, 40));
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(r.sErr,
              "Error: error occurred at print phase !!\nINFO: The printer is ready to print.\n");
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    EXPECT_EQ(s.sheets.size(), 1u);
}

TEST_F(FilterEndToEndTest, ShortPageStillEndsItsSheet) {
    // Half the page arrives: it is printed with the rest white, and said.
    const std::string page = Page(64, 40);
    // Subtracting the 7680 raster bytes gives the header length without relying on how PpmPage
    // lays the header out.
    const std::size_t header = page.size() - 64 * 40 * 3;
    // Only complete lines count. Half the file holds slightly less than 3840 raster bytes because
    // the header takes its share, and at 192 bytes a line that makes 19 whole lines; the division
    // drops the partial twentieth.
    const std::size_t lines = (page.size() / 2 - header) / (64 * 3);
    const test::RunResult r = Filter({"-pi", pi, "-rc", rc}, page.substr(0, page.size() / 2));
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(r.sErr, "ERROR:   Reading pixels failed: the input ended after " +
                          std::to_string(lines) +
                          " of the page's 40 lines; the rest is printed white.\n"
                          "INFO: The printer is ready to print.\n");
    const test::ParsedStream s = test::ParseCommandStream(r.sOut);
    ASSERT_TRUE(s.bOk) << s.error;
    EXPECT_EQ(s.sheets.size(), 1u);
}

TEST_F(FilterEndToEndTest, EveryResolutionColourAndMonoFramesItsSheets) {
    // The paper is measured at 600 dpi, so the page shrinks by the divisor: A4 is 64 x 40 at
    // Normal but 16 x 10 at Draft. The explicit length of 3 keeps the zero byte that ends the
    // Draft string.
    const struct {
        const char* resolution;
        int divisor;
        std::string r;
    } resolutions[] = {
        {"Draft", 4, std::string("\x52\x02\x00", 3)},
        {"Fast", 2, std::string("\x52\x02\x01", 3)},
        {"Normal", 1, std::string("\x52\x02\x02", 3)},
        {"Fine", 1, std::string("\x52\x03\x03", 3)},
        {"Photo", 1, std::string("\x52\x03\x04", 3)},
        {"Highest", 1, std::string("\x52\x03\x06", 3)},
    };
    for (const auto& res : resolutions) {
        for (const char* colour : {"Color", "Mono"}) {
            for (const char* paper : {"A4", "QnA4_B"}) {
                const std::string what = std::string(res.resolution) + " " + colour + " " + paper;
                rc = dir.File("rc", RcFile(std::string("PaperType=") + paper + "\nRResolution=" +
                                           res.resolution + "\nColorOrMono=" + colour + "\n"));
                // The comparison goes through std::string because paper is a char pointer, and ==
                // on two pointers would compare addresses.
                const int width = (paper == std::string("A4") ? 64 : 72) / res.divisor;
                const int height = (paper == std::string("A4") ? 40 : 48) / res.divisor;
                const test::RunResult r =
                    Filter({"-pi", pi, "-rc", rc}, Page(width, height) + Page(width, height));
                EXPECT_EQ(r.nExitStatus, 0) << what;
                EXPECT_EQ(r.sErr, "INFO: The printer is ready to print.\n") << what;
                const test::ParsedStream s = test::ParseCommandStream(r.sOut);
                ASSERT_TRUE(s.bOk) << what << ": " << s.error;
                ASSERT_EQ(s.sheets.size(), 2u) << what;
                // The expected bytes come from the resolution alone; colour and paper must not
                // change them.
                EXPECT_EQ(s.sheets[0].setup.substr(5, 3), res.r) << what;
            }
        }
    }
}

TEST_F(FilterEndToEndTest, FullOrClosedOutputIsReported) {
    const std::string page = dir.File("page.ppm", Page(64, 40));
    // /dev/full accepts the open and fails every write, while ">&-" starts the filter with no
    // standard output at all.
    for (const char* redirect : {"> /dev/full", ">&-"}) {
        // exec replaces the shell with the filter, so the status checked below is the filter's
        // own.
        const std::string command = std::string("exec ") + QN_INKFILTER + " -pi " + pi + " -rc " +
                                    rc + " " + page + " " + redirect;
        const test::RunResult r = test::RunShell(command);
        // A failed write does not change the exit status; only the error line tells of it.
        EXPECT_EQ(r.nExitStatus, 0) << redirect;
        EXPECT_EQ(r.sErr,
                  "ERROR: Writing to the printer failed!\nINFO: The printer is ready to print.\n")
            << redirect;
    }
}

// A printer that is gone (a closed pipe, a full device, a closed descriptor)
// ends the job at the first failed write, with the lines and status the job
// ends with after a failed write; no band after it is converted, so on one
// thread the job stops reading its pages within the first one, and on two
// within the few pages it reads ahead for the sheets it makes side by side.
TEST_F(FilterEndToEndTest, APrinterThatIsGoneStopsTheJobAtTheFirstFailedWrite) {
    rc = dir.File("rc", RcFile("PaperType=Letter\nRResolution=Draft\n"));
    const int width = 4905 / 4;
    const int height = 6364 / 4;
    const std::string page = Page(width, height, '\x30');
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += page;
    const std::string pages = dir.File("pages.ppm", twelve);
    struct Threads {
        const char* count;
        off_t readAtMost;
    };
    for (const Threads threads : {Threads{"1", static_cast<off_t>(page.size()) - 1},
                                  Threads{"2", 6 * static_cast<off_t>(page.size())}})
        for (const char* output : {"closed pipe", "full device", "closed descriptor"}) {
            SCOPED_TRACE(output);
            SCOPED_TRACE(std::string("threads ") + threads.count);
            const int input = open(pages.c_str(), O_RDONLY);
            ASSERT_GE(input, 0);
            int pipeFds[2] = {-1, -1};
            ASSERT_EQ(pipe(pipeFds), 0);
            close(pipeFds[0]);  // nobody reads
            const std::string errPath = (dir / "err").string();
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(input, 0);
                dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
                const std::string kind = output;
                if (kind == "closed pipe") dup2(pipeFds[1], 1);
                if (kind == "full device") dup2(open("/dev/full", O_WRONLY), 1);
                if (kind == "closed descriptor") close(1);
                setenv("INKFILTER_THREADS", threads.count, 1);
                execl(QN_INKFILTER, QN_INKFILTER, "-pi", pi.c_str(), "-rc", rc.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            close(pipeFds[1]);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // The child shared the input's offset: how far it read.
            const off_t consumed = lseek(input, 0, SEEK_CUR);
            close(input);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(
                test::ReadFile(errPath),
                "ERROR: Writing to the printer failed!\nINFO: The printer is ready to print.\n");
            EXPECT_LE(consumed, threads.readAtMost) << "pages read for nobody";
        }
}

TEST_F(FilterEndToEndTest, EngineMemoryThatCannotBeHadEndsTheJobSoundly) {
#ifdef QN_SANITIZED
    GTEST_SKIP() << "an address-space limit cannot be combined with the sanitizers";
#else
    // At Highest the engine block holds 40 line stores of 1173440 bytes: more
    // than a 30 MB address space allows, while the rest of the job fits.
    rc = dir.File("rc", RcFile("PaperType=A4\nRResolution=Highest\n"));
    const std::string page = dir.File("page.ppm", Page(64, 40));
    // ulimit -v counts in units of 1024 bytes, so the limit is 30720000 bytes against 46937600 for
    // the line stores. The limit is set in the shell and stays in force across exec.
    const std::string command = std::string("ulimit -v 30000; exec ") + QN_INKFILTER + " -pi " +
                                pi + " -rc " + rc + " " + page;
    const test::RunResult r = test::RunShell(command);
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(r.sErr,
              "ERROR: Insufficient memory!\nERROR: Initializing printer for new job failed.\n"
              "INFO: The printer is ready to print.\n");
    // The length of 7 is given because the string contains a zero byte, at which it would
    // otherwise be cut.
    const std::string preamble =
        std::string(3328, '\0') + std::string("\x1B\x7C\x01\x00\x09\x1B\x40", 7);
    // The job's opening bytes are followed directly by the closing ESC @ with no sheet between
    // them, so the printer is not left in the middle of a page. Hex keeps a mismatch readable.
    EXPECT_EQ(test::Hex(r.sOut), test::Hex(preamble + "\x1B\x40"));
#endif
}

}  // namespace
}  // namespace qn
