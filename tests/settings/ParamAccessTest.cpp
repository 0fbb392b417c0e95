// The parameter operations and their return codes.
#include <gtest/gtest.h>

#include <string>

#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// Pins down the return codes of the functions that read and change single parameters, and what
// each failure leaves behind in the record. Items are addressed by index, by command-line option
// or by key, and a change is seen through nIndex for named values or nValue for numbers. The codes
// differ on purpose: -1 for an unknown name, -2 for a value that is not permitted, -3 for a number
// outside its range. The record is shared by the whole program, so each test starts with a reset.
class ParamAccessTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }
    RcInfo* rc = GetRcInfo();
    ParamItem& Item(int i) { return rc->pItems[i]; }
};

TEST_F(ParamAccessTest, KindsByIndex) {
    const struct {
        int index;
        int kind;
    } cases[] = {{-1, 3}, {0, 0},  {6, 0},  {7, 1},  {8, 0},   {14, 0},
                 {15, 1}, {19, 1}, {20, 2}, {21, 3}, {1000, 3}};
    for (const auto& c : cases) {
        // Kind 0 is an item with named values, 1 a numerical one, 2 Language and 3 an invalid
        // index. The cases sit at the edges of each run, such as 14 and 15, where named values
        // give way to numbers.
        EXPECT_EQ(GetParamType(c.index, rc), c.kind) << "index " << c.index;
    }
    // An index beyond a shorter table is invalid too.
    rc->nItemCount = 10;
    // Index 12 is valid in the full table of 21 items, so only nItemCount can make it invalid
    // here.
    EXPECT_EQ(GetParamType(12, rc), 3);
    // Puts the count back by hand, since the record outlives this test.
    rc->nItemCount = kItemCount;
}

TEST_F(ParamAccessTest, NumericalParamConversionRangeAndTruncation) {
    const struct {
        const char* text;
        int check;
        int min, max;
        int result;
        int stored;  // nValue afterwards (starts at 1)
    } cases[] = {
        {"5", 0, 0, 0, 0, 5},
        {"abc", 1, 0, 0, 0, 0},  // no digits: 0, inside 0..0
        {"abc", 1, 1, 99, -3, 1},
        {"7", 1, 0, 0, -3, 1},  // built-in range 0..0
        {"70000", 0, 0, 0, 0, 4464},
        {"70000", 1, 1, 99, -3, 1},  // low 16 bits when unchecked
        {"99", 1, 1, 99, 0, 99},
        {"1", 1, 1, 99, 0, 1},  // bounds inclusive
        {"100", 1, 1, 99, -3, 1},
        {"0", 1, 1, 99, -3, 1},
        {"  -50", 1, -50, 50, 0, -50},
        {"+12x", 1, -50, 50, 0, 12},  // strtol-like
        {"5x", 1, 1, 99, 0, 5},
        {"-32769", 0, 0, 0, 0, 32767},
        {"99999999999999999999", 1, -32768, 32767, -3, 1},  // saturates, outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " check " + std::to_string(c.check));
        ResetRcInfo();
        // The bounds are 16-bit fields, as is the value. Unchecked text keeps its low 16 bits:
        // 70000 - 65536 = 4464, and -32769 + 65536 = 32767.
        Item(kParamCopies).nMin = static_cast<std::int16_t>(c.min);
        Item(kParamCopies).nMax = static_cast<std::int16_t>(c.max);
        EXPECT_EQ(SetNumericalParam(kParamCopies, c.text, rc, c.check), c.result);
        // A refused number leaves the 1 from the reset in place. The check applies to the
        // converted number, so "abc" passes as 0 when the range is 0..0 and fails when it is
        // 1..99.
        EXPECT_EQ(Item(kParamCopies).nValue, c.stored);
    }
}

TEST_F(ParamAccessTest, SelectionParamByNameWithAndWithoutPermission) {
    ParamItem& media = Item(kParamMedia);
    // The last argument 0 turns off the permission check: Glossy is accepted although no function
    // list has been read.
    EXPECT_EQ(SetSelectionParam(kParamMedia, "Glossy", rc, 0), 0);
    EXPECT_EQ(media.nIndex, 3);
    // Names are case-sensitive; an unknown name keeps the current value.
    EXPECT_EQ(SetSelectionParam(kParamMedia, "plain", rc, 0), -1);
    // A carriage return is part of the name, so a value from a line with CR LF does not match.
    EXPECT_EQ(SetSelectionParam(kParamMedia, "Plain\r", rc, 0), -1);
    EXPECT_EQ(SetCheckedSelectionParam(kParamMedia, "Bogus", rc), -1);
    EXPECT_EQ(media.nIndex, 3);
    // A known value that the function list did not permit clears the current value.
    EXPECT_EQ(SetCheckedSelectionParam(kParamMedia, "Inkjet", rc), -2);
    // Unlike an unknown name, a value that is not permitted loses the earlier choice. With nIndex
    // at -1 the item has no current value, and GetPjpInnerValue must not be called for it.
    EXPECT_EQ(media.nIndex, -1);
    media.bEnable[1] = 1;
    EXPECT_EQ(SetCheckedSelectionParam(kParamMedia, "Inkjet", rc), 0);
    EXPECT_EQ(media.nIndex, 1);
    // Language's values are permitted from the start.
    EXPECT_EQ(SetCheckedSelectionParam(kParamLanguage, "canada", rc), 0);
    EXPECT_EQ(Item(kParamLanguage).nIndex, 1);
    // A numerical item has no values to choose.
    EXPECT_EQ(SetSelectionParam(kParamCopies, "1", rc, 0), -1);
    EXPECT_EQ(Item(kParamCopies).nIndex, -1);
}

TEST_F(ParamAccessTest, FindParamByOption) {
    const struct {
        const char* option;
        int index;
    } cases[] = {{"-md", 0},   {"-reso", 1}, {"-mirro", 3},   {"-mirror", -1},
                 {"-feed", 6}, {"-copy", 7}, {"-collate", 9}, {"-blue", 19},
                 {"-MD", -1},  {"md", -1},   {"", -1},        {"Language", -1}};
    for (const auto& c : cases) {
        // The whole option must match, including the dash and the case; "-mirro" is the full
        // spelling in the table. Language has no option, so its key finds nothing.
        EXPECT_EQ(FindParamByOption(c.option), c.index) << c.option;
    }
}

TEST_F(ParamAccessTest, ValueNameAndInnerValueByKey) {
    EXPECT_STREQ(GetParamValueName("PaperType", rc), "Letter");
    EXPECT_STREQ(GetParamValueName("Language", rc), "us");
    // A numerical item and an unknown key give the same null, so a caller cannot tell them apart.
    EXPECT_EQ(GetParamValueName("Copies", rc), nullptr);
    EXPECT_EQ(GetParamValueName("Resolution", rc), nullptr);
    EXPECT_EQ(GetParamValueName("papertype", rc), nullptr);
    ASSERT_EQ(SetSelectionParam(kParamPaperType, "QnHagaki_B", rc, 0), 0);
    EXPECT_STREQ(GetParamValueName("PaperType", rc), "QnHagaki_B");
    // The inner number is looked up at the position of the current value. QnHagaki_B gives 43, the
    // same as PostCard, so this number alone does not show that the paper is borderless.
    EXPECT_EQ(GetPjpInnerValue(kParamPaperType, rc), 43);
    EXPECT_EQ(GetPjpInnerValue(kParamMedia, rc), 0);
    EXPECT_EQ(GetPjpInnerValue(kParamDocument, rc), 4);
    EXPECT_EQ(GetPjpInnerValue(kParamPaperThick, rc), 1);
}

using ParamAccessDeathTest = ParamAccessTest;

TEST_F(ParamAccessDeathTest, ProgrammingErrorsEndTheProgram) {
    // This style starts the test program anew for each death check instead of only forking, which
    // is slower but holds up when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern searched for in what the dying process writes to stderr.
    // Renaming the parameter or rewording the condition breaks the match.
    EXPECT_DEATH(GetParamType(0, nullptr), "pRcInfo");
    // Copies is numerical, so its nIndex is -1 from the start, and the same precondition stops the
    // call.
    EXPECT_DEATH(GetPjpInnerValue(kParamCopies, rc), "nIndex >= 0");
    Item(kParamMedia).nIndex = -1;
    EXPECT_DEATH(GetPjpInnerValue(kParamMedia, rc), "nIndex >= 0");
}

}  // namespace
}  // namespace qn
