// The resource file: reading (format errors and their effect, silently
// ignored contents), writing (the exact written form, failures), round trips.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "TestFiles.h"
#include "src_header/SettingsPrivate.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

using namespace std::string_literals;

// "[" + name + tail, built by appending (GCC 12 misreports prepending to a
// temporary string as an overlapping copy).
std::string HeaderLine(const std::string& name, const char* tail) {
    // The closing bracket comes from `tail`, so a caller can also build a header line that lacks
    // it.
    std::string line = "[";
    line += name;
    line += tail;
    return line;
}

// Load and Written form the two halves of a round trip through files in `dir`, both working on the
// single record that GetRcInfo hands out. That record outlives a test, so a test that compares two
// states has to call ResetRcInfo itself between them.
class RcFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }

    // Loads `content`; the message on standard error goes to *pMessage.
    int Load(const std::string& content, std::string* pMessage = nullptr) {
        // The same file name serves each call, so in a table-driven test the next case overwrites
        // the content of the one before.
        const std::string path = dir.File("qnqx121rc");
        test::WriteFile(path, content);
        ::testing::internal::CaptureStderr();
        // The result is held back until the capture has ended; returning straight from the call
        // would leave standard error redirected for the rest of the test.
        const int result = LoadRcFile(path.c_str(), rc);
        const std::string message = ::testing::internal::GetCapturedStderr();
        if (pMessage != nullptr) {
            *pMessage = message;
        }
        return result;
    }

    // A failed write is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The test then goes on with whatever text the file holds.
    std::string Written() {
        const std::string path = dir.File("written");
        EXPECT_EQ(WriteRcFile(path.c_str(), rc), 0);
        return test::ReadFile(path);
    }

    // Gives the chosen value name of a list item. A negative index has no entry in ppszValue, so
    // it yields "(none)" rather than a read in front of the array. Numerical items are compared
    // through nValue instead.
    const char* Value(int nParam) const {
        const ParamItem& item = rc->pItems[nParam];
        return item.nIndex >= 0 ? item.ppszValue[item.nIndex] : "(none)";
    }

    test::TempDir dir;
    // Fetched once, before SetUp runs, and used after later resets too, so ResetRcInfo has to
    // refill this same record and not replace it.
    RcInfo* rc = GetRcInfo();
};

// One text covers the different format errors; it goes together with the result 5, while a file
// that cannot be opened or read gives 1.
constexpr char kFormatMessage[] = "Error: invalid printer name at rc-file !!\n";

TEST_F(RcFileTest, HeaderOnlyIsWrittenAsTheTwentyThreeDefaultLines) {
    // The header alone supplies the name and the model; the settings keep their defaults.
    // Twenty-one items make twenty-two lines, because Resolution is written as two, and the header
    // is the twenty-third.
    ASSERT_EQ(Load("[QX121]\n"), 0);
    EXPECT_STREQ(rc->szPrinterName, "QX121");
    EXPECT_STREQ(rc->szModel, "qx121");
    EXPECT_EQ(Written(), test::kDefaultRcQx121);
}

TEST_F(RcFileTest, RoundTripKeepsEveryValue) {
    // The values differ from the defaults (Plain, Fast, Letter, AUTO, Natural, us, 1, 0, 0), so a
    // setting lost on the way would show up as its default.
    SetSelectionParam(kParamMedia, "QuarnelGlossy", rc, 0);
    SetSelectionParam(kParamResolution, "Draft", rc, 0);
    SetSelectionParam(kParamPaperType, "QnPostC4x6_B", rc, 0);
    SetSelectionParam(kParamPaperSource, "Tray2", rc, 0);
    SetSelectionParam(kParamColorMatch, "None", rc, 0);
    SetSelectionParam(kParamLanguage, "other", rc, 0);
    SetNumericalParam(kParamCopies, "42", rc, 0);
    SetNumericalParam(kParamBrightness, "-50", rc, 0);
    SetNumericalParam(kParamBlueKey, "17", rc, 0);
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", "Office QX133");
    const std::string first = Written();

    // Without this reset the values set above would still be in the record, and the checks would
    // pass even if reading did nothing.
    ResetRcInfo();
    ASSERT_EQ(Load(first), 0);
    EXPECT_STREQ(rc->szPrinterName, "OfficeQX133");  // blanks vanish on reading
    EXPECT_STREQ(rc->szModel, "qx133");
    EXPECT_STREQ(Value(kParamMedia), "QuarnelGlossy");
    EXPECT_STREQ(Value(kParamResolution), "Draft");
    EXPECT_STREQ(Value(kParamPaperType), "QnPostC4x6_B");
    EXPECT_STREQ(Value(kParamPaperSource), "Tray2");
    EXPECT_STREQ(Value(kParamColorMatch), "None");
    EXPECT_STREQ(Value(kParamLanguage), "other");
    EXPECT_EQ(rc->pItems[kParamCopies].nValue, 42);
    EXPECT_EQ(rc->pItems[kParamBrightness].nValue, -50);
    EXPECT_EQ(rc->pItems[kParamBlueKey].nValue, 17);
    const std::string second = Written();
    EXPECT_NE(second.find("Resolution=150\nRResolution=Draft\n"), std::string::npos);
    // The header lines differ, "[Office QX133]" in the first file and "[OfficeQX133]" in the
    // second, so the comparison starts at the first line feed.
    EXPECT_EQ(second.substr(second.find('\n')), first.substr(first.find('\n')));
}

// Normal, Fine and Highest share the number 600, so the Resolution line cannot tell them apart;
// the RResolution line with the name is what lets a choice survive a round trip.
TEST_F(RcFileTest, ResolutionLineFollowsTheInnerNumber) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {{"Draft", "Resolution=150\nRResolution=Draft\n"},
                 {"Fast", "Resolution=300\nRResolution=Fast\n"},
                 {"Normal", "Resolution=600\nRResolution=Normal\n"},
                 {"Fine", "Resolution=600\nRResolution=Fine\n"},
                 {"Highest", "Resolution=600\nRResolution=Highest\n"}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetSelectionParam(kParamResolution, c.value, rc, 0), 0);
        // Searching with the Media line in front also pins the place of the pair: the Resolution
        // line has to follow Media directly.
        EXPECT_NE(Written().find(std::string("\nMedia=Plain\n") + c.line), std::string::npos)
            << c.value;
    }
}

// Reading ends at the faulty line, but what was read before it stays. With a second header, Glossy
// and QX121 are kept and the later Inkjet is never reached; the model is still matched from the
// name, giving qx121. A name may have at most 31 characters: 27 times N plus "QX121" makes 32 and
// is refused with an empty name, not cut short.
TEST_F(RcFileTest, FormatErrorsStopReadingAndStillMatchTheModel) {
    const struct {
        const char* what;
        std::string content;
        const char* printerName;  // afterwards
        const char* media;        // afterwards
        const char* model;        // afterwards
    } cases[] = {
        {"setting before header", "Media=Glossy\n[QX121]\n", "", "Plain", ""},
        {"second header", "[QX121]\nMedia=Glossy\n[QX110]\nMedia=Inkjet\n", "QX121", "Glossy",
         "qx121"},
        {"bracket alone", "[\nMedia=Glossy\n", "", "Plain", ""},
        {"empty name", "[]\nMedia=Glossy\n", "", "Plain", ""},
        {"empty name with text after", "[]QX121\n", "", "Plain", ""},
        {"blanks only as name", "[ \t ]\n", "", "Plain", ""},
        {"name of 32", HeaderLine(std::string(27, 'N') + "QX121", "]\n"), "", "Plain", ""},
        {"name of 32 without bracket", HeaderLine(std::string(32, 'N'), "\n"), "", "Plain", ""},
        {"name of 1000", HeaderLine(std::string(1000, 'N'), "]\n"), "", "Plain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case leaves Glossy and QX121 in the record, and the cases after it expect
        // Plain and an empty name, so each case needs a fresh start.
        ResetRcInfo();
        std::string message;
        EXPECT_EQ(Load(c.content, &message), 5);
        EXPECT_EQ(message, kFormatMessage);
        EXPECT_STREQ(rc->szPrinterName, c.printerName);
        EXPECT_STREQ(Value(kParamMedia), c.media);
        EXPECT_STREQ(rc->szModel, c.model);
    }
}

// The name runs to the first closing bracket or the end of the line, and blanks inside it are
// dropped. The model is then searched for anywhere in the name with case respected: "MyQX121" and
// "QX1210" both give qx121, "qx121" gives none. "[QX133 QX110]" becomes "QX133QX110", which
// contains two models, and the result is qx110.
TEST_F(RcFileTest, HeaderNames) {
    const struct {
        std::string content;
        const char* printerName;
        const char* model;  // "keep": the model set before reading stays
    } cases[] = {
        {"[ QX121 ]\n", "QX121", "qx121"},
        {"[QX121\n", "QX121", "qx121"},
        {"[QX121]abc\n", "QX121", "qx121"},
        {"[MyQX121]\n", "MyQX121", "qx121"},
        {"[QX1210]\n", "QX1210", "qx121"},
        {"[QX133 QX110]\n", "QX133QX110", "qx110"},
        {"[qx121]\n", "qx121", "keep"},
        {"[Office]\n", "Office", "keep"},
        {"[" + std::string(26, 'N') + "QX121]\n", nullptr, "qx121"},  // 31 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ResetRcInfo();
        // A marker that is no model name shows the difference between a model left alone and one
        // that was cleared when nothing matches.
        std::snprintf(rc->szModel, sizeof rc->szModel, "%s", "keep");
        std::string message;
        EXPECT_EQ(Load(c.content, &message), 0);
        EXPECT_EQ(message, "");
        if (c.printerName != nullptr) {
            EXPECT_STREQ(rc->szPrinterName, c.printerName);
        } else {
            // Here only the length is compared: 26 times N plus "QX121" is 31 characters, the
            // longest name that is accepted, one below the refused names of the test above.
            EXPECT_EQ(std::string(rc->szPrinterName).size(), 31u);
        }
        EXPECT_STREQ(rc->szModel, c.model);
    }
}

TEST_F(RcFileTest, ContentsThatAreSilentlyIgnoredOrTakenAsRead) {
    const struct {
        const char* what;
        std::string content;
        const char* media;
        int copies;
        const char* paper;
    } cases[] = {
        {"comments and blank lines only", "# settings\n\n   \n#[QX110]\n", "Plain", 1, "Letter"},
        {"empty file", "", "Plain", 1, "Letter"},
        {"blanks inside", "[QX121]\n Media = Glo ssy \n Copies = 1 2\n", "Glossy", 12, "Letter"},
        {"CR LF line ends", "[QX121]\r\nMedia=Glossy\r\nCopies=3\r\nPaperType=A4\r\n", "Glossy", 3,
         "A4"},
        {"carriage return inside a value", "[QX121]\r\nMedia=Glo\rssy\r\n", "Plain", 1, "Letter"},
        {"no range test on reading", "[QX121]\nCopies=500\n", "Plain", 500, "Letter"},
        {"number without digits", "[QX121]\nCopies=abc\n", "Plain", 0, "Letter"},
        {"unknown keys", "[QX121]\nResolution=600\nSpeed=1\n", "Plain", 1, "Letter"},
        {"value with equals", "[QX121]\nPaperType=A4=B\n", "Plain", 1, "Letter"},
        {"unknown value keeps", "[QX121]\nMedia=Glossy\nMedia=plain\n", "Glossy", 1, "Letter"},
        {"last line wins", "[QX121]\nPaperType=A4\nPaperType=EnvDL\n", "Plain", 1, "EnvDL"},
        {"no equals", "[QX121]\nMedia\nGlossy\n", "Plain", 1, "Letter"},
        {"no final line feed", "[QX121]\nMedia=Glossy", "Glossy", 1, "Letter"},
        {"NUL inside a line", "[QX121]\nMedia=Gl\0ossy\nCopies=3\n"s, "Plain", 3, "Letter"},
        {"bytes that are no text", "[QX121]\n\xff\xfe=\x01\nMedia=\x80\nCopies=4\n", "Plain", 4,
         "Letter"},
        {"second piece of a long line is a line",
         "[QX121]\n#" + std::string(1022, 'c') + "Media=Glossy\n", "Glossy", 1, "Letter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRcInfo();
        std::string message;
        EXPECT_EQ(Load(c.content, &message), 0);
        EXPECT_EQ(message, "");
        EXPECT_STREQ(Value(kParamMedia), c.media);
        EXPECT_EQ(rc->pItems[kParamCopies].nValue, c.copies);
        EXPECT_STREQ(Value(kParamPaperType), c.paper);
    }
}

TEST_F(RcFileTest, FileWithoutHeaderKeepsThePrinterName) {
    // A file without a header is no error, so the name set beforehand has to survive the reading
    // and come back as the header, the first eight characters written.
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", "qx121");
    ASSERT_EQ(Load("# no header\n"), 0);
    EXPECT_EQ(Written().substr(0, 8), "[qx121]\n");
}

TEST_F(RcFileTest, CannotOpenForReading) {
    const std::string missing = dir.File("missing");
    // A value other than the default is set first, so that the check below can tell an untouched
    // record from one that was reset before the failed open.
    SetSelectionParam(kParamMedia, "Glossy", rc, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadRcFile(missing.c_str(), rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + missing + " :cannot open file !!\n");
    EXPECT_STREQ(Value(kParamMedia), "Glossy");
    EXPECT_STREQ(rc->szPrinterName, "");
}

TEST_F(RcFileTest, ReadErrorIsNoEndOfFile) {
    // A directory opens for reading but every read fails.
    const std::string path = dir.File("adir");
    // The failure must not look like an empty file, which is read with the result 0. It is
    // reported with the same result and message as a failed open.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadRcFile(path.c_str(), rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + path + " :cannot open file !!\n");
}

TEST_F(RcFileTest, CannotCreateForWriting) {
    // The parent directories do not exist and WriteRcFile does not create them, so opening fails
    // and nothing is left behind.
    const std::string path = dir.File("no/such/dir/qnqx121rc");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteRcFile(path.c_str(), rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + path + " :cannot open file !!\n");
    EXPECT_FALSE(test::FileExists(path));
}

TEST_F(RcFileTest, FullDiskIsAFailedWrite) {
    ::testing::internal::CaptureStderr();
    // This device can be opened, but data written to it fails with "no space left". The text is
    // short enough to sit in the stream's buffer, so the error may appear only on flushing or
    // closing, and that has to count as a failed write too.
    EXPECT_EQ(WriteRcFile("/dev/full", rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: /dev/full :cannot open file !!\n");
}

// The written file has exactly the mode asked for (0644 unless the caller
// gives the mode of the file it replaces), whatever the umask and whatever
// mode a file of that name had before; never one that others may write.
TEST_F(RcFileTest, WrittenFileHasTheGivenModeWhateverTheUmaskAndOldMode) {
    const struct {
        const char* name;
        bool bExists;
        unsigned nMode;  // 0: the default
        unsigned nExpected;
    } cases[] = {
        {"existing", true, 0, 0644u},     {"fresh", false, 0, 0644u},
        {"kept0600", true, 0600u, 0600u}, {"kept0640", false, 0640u, 0640u},
        {"kept0666", true, 0666u, 0666u},
    };
    // The mask belongs to the whole process, so the old one is kept here and put back after the
    // loop for the tests that follow.
    const mode_t oldMask = umask(077);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        if (c.bExists) {
            test::WriteFile(path, "[QX121]\n");
            // The file was created under a strict mask, so its permissions are widened explicitly;
            // the default case then has to narrow an existing 0666 to 0644.
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        }
        // Both masks would take bits away from a file created with the wanted mode: 0644 under 027
        // becomes 0640, and 0666 under 077 becomes 0600. The expected modes therefore appear only
        // if the writer sets them explicitly.
        umask(c.bExists ? 077 : 027);
        // Leaving the argument out tests the default itself, which passing 0 would not.
        const int result =
            c.nMode == 0 ? WriteRcFile(path.c_str(), rc) : WriteRcFile(path.c_str(), rc, c.nMode);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(test::FileMode(path), c.nExpected);
    }
    umask(oldMask);
}

TEST_F(RcFileTest, DeviceAsThePathKeepsItsMode) {
    // The device's mode depends on the system, so it is read beforehand rather than written as a
    // constant. The 0600 passed below would show if it were applied to the device node.
    const unsigned before = test::FileMode("/dev/full");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteRcFile("/dev/full", rc, 0600), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::FileMode("/dev/full"), before);
}

TEST_F(RcFileTest, WriteRcItemIgnoresIndexesPastTheTable) {
    const std::string path = dir.File("items");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // With twenty-one items the last valid index is 20, so 21 is the first one past the table and
    // 500 lies far beyond it. Neither may write anything, and the two valid items after them show
    // that the stream is still usable.
    WriteRcItem(file, 21, rc);
    WriteRcItem(file, 500, rc);
    WriteRcItem(file, kParamCopies, rc);
    WriteRcItem(file, kParamResolution, rc);
    // The stream is buffered, so it has to be closed before the file is read back.
    std::fclose(file);
    EXPECT_EQ(test::ReadFile(path), "Copies=1\nResolution=300\nRResolution=Fast\n");
}

}  // namespace
}  // namespace qn
