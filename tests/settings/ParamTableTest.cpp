// The built-in item table: keys, options, values, labels, inner numbers and
// defaults, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// Holds a second, hand-written copy of the built-in tables and compares it with the library's:
// keys, options, value names, labels, inner numbers and defaults by position, then the rows of the
// model table. Position matters because an item's index is its identity for the other functions,
// and the position of a value links its name, label, inner number and permission flag. The item
// tests read the shared record straight after a reset, so they see the built-in state. The model
// tests need no record and check how the three lookups choose a row.
class ParamTableTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRcInfo(); }
    // Read-only access, so a comparison cannot alter the record it is checking.
    const ParamItem& Item(int i) const { return GetRcInfo()->pItems[i]; }
};

// One expected item. The default is kept as text for both kinds, which lets one column serve value
// names and numbers alike.
struct ItemRow {
    const char* key;
    const char* option;        // null: no option
    int count;                 // 0: numerical
    const char* defaultValue;  // value name, or the number for numerical items
};

// The order is part of the expectation: row n is compared with item n, so Copies must be at index
// 7 and Language at 20.
const ItemRow kItems[] = {
    {"Media", "-md", 5, "Plain"},         {"RResolution", "-reso", 6, "Fast"},
    {"BiDirPrint", "-bidir", 2, "ON"},    {"MirrorPrint", "-mirro", 2, "OFF"},
    {"PaperType", "-pt", 26, "Letter"},   {"PaperThick", "-thick", 2, "Regular"},
    {"PaperSource", "-feed", 3, "AUTO"},  {"Copies", "-copy", 0, "1"},
    {"ColorOrMono", "-corm", 2, "Color"}, {"Collate", "-collate", 2, "OFF"},
    {"Document", "-doc", 3, "Photo"},     {"ColorMatch", "-cm", 3, "Natural"},
    {"HalfTone", "-ht", 2, "Diffusion"},  {"ColorEnhance", "-ce", 2, "OFF"},
    {"SlowDrying", "-sd", 2, "OFF"},      {"Brightness", "-brit", 0, "0"},
    {"Contrast", "-cont", 0, "0"},        {"RedKey", "-red", 0, "0"},
    {"GreenKey", "-green", 0, "0"},       {"BlueKey", "-blue", 0, "0"},
    {"Language", nullptr, 3, "us"},
};

TEST_F(ParamTableTest, ItemsKeysOptionsAndDefaultsInOrder) {
    const RcInfo* rc = GetRcInfo();
    // An assertion that ends the test, because the loop below reads 21 items and as many expected
    // rows.
    ASSERT_EQ(rc->nItemCount, 21);
    EXPECT_STREQ(rc->szModel, "");
    EXPECT_STREQ(rc->szPrinterName, "");
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(kItems[i].key);
        const ParamItem& item = Item(i);
        EXPECT_STREQ(item.pszKey, kItems[i].key);
        // The null case is split off so that a missing option is told apart from an empty one.
        if (kItems[i].option == nullptr) {
            EXPECT_EQ(item.pszOption, nullptr);
        } else {
            EXPECT_STREQ(item.pszOption, kItems[i].option);
        }
        EXPECT_EQ(item.nCount, kItems[i].count);
        // Ranges start as 0..0 for all items, so a checked number other than 0 is refused until a
        // function list has set bounds.
        EXPECT_EQ(item.nMin, 0);
        EXPECT_EQ(item.nMax, 0);
        if (kItems[i].count == 0) {
            // An index of -1 marks an item without named values; its current value is in nValue
            // instead.
            EXPECT_EQ(item.nIndex, -1);
            EXPECT_EQ(item.ppszValue, nullptr);
            EXPECT_EQ(std::to_string(item.nValue), kItems[i].defaultValue);
        } else {
            // Must hold before the index is used on ppszValue in the next check.
            ASSERT_GE(item.nIndex, 0);
            EXPECT_STREQ(item.ppszValue[item.nIndex], kItems[i].defaultValue);
        }
        // Only Language's values are permitted before a function list is read.
        for (int v = 0; v < kMaxValues; ++v) {
            // Runs over all kMaxValues flags and not just nCount of them, so a flag set in an
            // unused slot is found too.
            EXPECT_EQ(item.bEnable[v], (i == kParamLanguage && v < 3) ? 1 : 0) << "value " << v;
        }
    }
}

// One expected value: the name used in files and options, the label, and the inner number. The
// three are stored in separate arrays of the item and belong together by position only.
struct ValueRow {
    const char* name;
    const char* label;
    int inner;
};

// Compares the three parallel arrays of one item with the expected rows, so an entry inserted in
// just one of them shows up as a shift from that position on.
void ExpectValues(const ParamItem& item, const std::vector<ValueRow>& rows) {
    SCOPED_TRACE(item.pszKey);
    // Ends only this function when the counts differ, which keeps the loop inside the arrays; the
    // calling test goes on with its next item.
    ASSERT_EQ(item.nCount, static_cast<int>(rows.size()));
    for (std::size_t v = 0; v < rows.size(); ++v) {
        EXPECT_STREQ(item.ppszValue[v], rows[v].name) << "position " << v;
        EXPECT_STREQ(item.ppszLabel[v], rows[v].label) << "position " << v;
        EXPECT_EQ(item.pnInner[v], rows[v].inner) << "position " << v;
    }
}

TEST_F(ParamTableTest, SelectionValuesLabelsAndInnerNumbers) {
    // Shared by the items that are plain switches. OFF comes first, so for these the position
    // equals the inner number.
    const std::vector<ValueRow> offOn = {{"OFF", "OFF", 0}, {"ON", "ON", 1}};
    // The inner number is not the position: QuarnelGlossy is third with 5, and Glossy is fourth
    // with 2. Code that used nIndex in its place would pick the wrong medium.
    ExpectValues(Item(kParamMedia), {{"Plain", "Plain Paper", 0},
                                     {"Inkjet", "Inkjet Paper", 1},
                                     {"QuarnelGlossy", "Quarnel Premium Glossy Photo Paper", 5},
                                     {"Glossy", "Photo Paper", 2},
                                     {"Transparencies", "Transparencies", 3}});
    // Labels and names overlap here: the label "Fast" belongs to Draft, while the value named Fast
    // is labelled "Fast Normal". Lookups have to go by name.
    ExpectValues(Item(kParamResolution), {{"Draft", "Fast", 0},
                                          {"Fast", "Fast Normal", 1},
                                          {"Normal", "Normal", 2},
                                          {"Fine", "Fine", 3},
                                          {"Photo", "Photo", 4},
                                          {"Highest", "Highest", 5}});
    ExpectValues(Item(kParamBiDir), offOn);
    ExpectValues(Item(kParamMirror), offOn);
    ExpectValues(Item(kParamPaperThick), {{"Regular", "Regular", 1}, {"Thick", "Thick", 3}});
    ExpectValues(Item(kParamPaperSource),
                 {{"AUTO", "AutoSelect", 0}, {"Tray1", "Tray1", 1}, {"Tray2", "Tray2", 2}});
    ExpectValues(Item(kParamColorOrMono), {{"Mono", "Grayscale", 0}, {"Color", "Color", 1}});
    ExpectValues(Item(kParamCollate), offOn);
    // The numbers go up in steps of 4 and start at 4, so none of them is 0.
    ExpectValues(Item(kParamDocument),
                 {{"Photo", "Photo", 4}, {"Graphics", "Graphics", 8}, {"Custom", "Custom", 12}});
    ExpectValues(Item(kParamColorMatch),
                 {{"Natural", "Natural", 1}, {"Vivid", "Vivid", 2}, {"None", "None", 0}});
    // The default, Diffusion, comes first but has the inner number 1, the reverse of the OFF and
    // ON order.
    ExpectValues(Item(kParamHalfTone), {{"Diffusion", "Diffusion", 1}, {"Dither", "Dither", 0}});
    ExpectValues(Item(kParamColorEnhance), offOn);
    ExpectValues(Item(kParamSlowDrying), offOn);
    // The last value has 0, while the first two count from 1.
    ExpectValues(Item(kParamLanguage),
                 {{"us", "LANG_USA", 1}, {"canada", "LANG_CANADA", 2}, {"other", "LANG_OTHER", 0}});
}

TEST_F(ParamTableTest, PaperTypeValuesWithPaperSizeCodes) {
    // A borderless paper has the same code as its sheet, so the code cannot be turned back into a
    // name: 9 stands for both A4 and QnA4_B. The order of the 26 rows also matters outside this
    // table, since the lines of the paper information follow it.
    ExpectValues(Item(kParamPaperType), {
                                            {"A4", "A4", 9},
                                            {"QnA4_B", "A4 (Borderless)", 9},
                                            {"Letter", "Letter", 1},
                                            {"QnLetter_B", "Letter (Borderless)", 1},
                                            {"Legal", "Legal", 5},
                                            {"Executive", "Executive", 7},
                                            {"B5", "JIS B5", 13},
                                            {"A5", "A5", 11},
                                            {"A6", "A6", 70},
                                            {"QnA6_B", "A6 (Borderless)", 70},
                                            {"PostC4x6", "Photo", 265},
                                            {"QnPostC4x6_B", "Photo (Borderless)", 265},
                                            {"IndexC5x8", "Index Card", 266},
                                            {"QnIndexC5x8_B", "Index Card (Borderless)", 266},
                                            {"PhotoL", "Photo L", 272},
                                            {"QnPhotoL_B", "Photo L (Borderless)", 272},
                                            {"Photo2L", "Photo 2L", 273},
                                            {"QnPhoto2L_B", "Photo 2L (Borderless)", 273},
                                            {"PostCard", "Postcard 1", 43},
                                            {"QnHagaki_B", "Postcard 1 (Borderless)", 43},
                                            {"DoublePostCardRotated", "Postcard 2 (Double)", 82},
                                            {"EnvC5", "C5 Envelope", 28},
                                            {"EnvDL", "DL Envelope", 27},
                                            {"Env10", "Com-10", 20},
                                            {"EnvMonarch", "Monarch", 37},
                                            {"EnvYou4", "JE4 Envelope", 91},
                                        });
}

// Changes one field of each sort, namely a choice, a permission, a number, a bound and a text, and
// expects the reset to undo them all through a pointer taken before it.
TEST_F(ParamTableTest, ResetRestoresTheBuiltInState) {
    RcInfo* rc = GetRcInfo();
    rc->pItems[kParamMedia].nIndex = 3;
    rc->pItems[kParamMedia].bEnable[1] = 1;
    rc->pItems[kParamCopies].nValue = 42;
    rc->pItems[kParamCopies].nMax = 99;
    // Overwrites only the first byte. The buffer was empty before, and an empty string after the
    // reset proves that this byte was cleared.
    rc->szPrinterName[0] = 'X';
    ResetRcInfo();
    EXPECT_EQ(rc->pItems[kParamMedia].nIndex, 0);
    EXPECT_EQ(rc->pItems[kParamMedia].bEnable[1], 0);
    EXPECT_EQ(rc->pItems[kParamCopies].nValue, 1);
    EXPECT_EQ(rc->pItems[kParamCopies].nMax, 0);
    EXPECT_STREQ(rc->szPrinterName, "");
}

TEST(ModelTableTest, FortyOneModelsInOrderEndedByNulls) {
    for (int i = 0; i < kModelCount; ++i) {
        // Names follow the position: i = 20 gives QX121 and qx121, and the last row, i = 40, gives
        // QX141.
        const std::string number = std::to_string(101 + i);
        EXPECT_EQ(std::string(ModelTable[i].pszDisplayName), "QX" + number);
        EXPECT_EQ(std::string(ModelTable[i].pszDirName), "qx" + number);
    }
    // The table has one row more than kModelCount. Both of its names are null, so a loop can stop
    // there without knowing the count.
    EXPECT_EQ(ModelTable[kModelCount].pszDisplayName, nullptr);
    EXPECT_EQ(ModelTable[kModelCount].pszDirName, nullptr);
}

TEST(ModelTableTest, LookupsTakeTheFirstRowInTableOrder) {
    // One text with the directory name that each of the three lookups should yield, or null where
    // it should find no model.
    struct Case {
        const char* text;
        const char* exact;      // FindModelByDisplayName
        const char* inPrinter;  // FindModelInPrinterName
        const char* inProgram;  // FindModelInProgramName
    };
    // The exact lookup wants the whole display name; the other two search inside the text. The
    // printer lookup searches for the upper-case display name and the program lookup for the
    // lower-case directory name, so "QX121" and "qx121" each satisfy only one of them. Where two
    // models occur, as in "QX133-QX110", the row that comes first in the table wins, not the name
    // that comes first in the text.
    const Case cases[] = {
        {"QX121", "qx121", "qx121", nullptr},
        {"MyQX121", nullptr, "qx121", nullptr},
        {"qx121", nullptr, nullptr, "qx121"},
        {"/opt/qx121/bin/inkconfig", nullptr, nullptr, "qx121"},
        {"inkconfigqx133qx110", nullptr, nullptr, "qx110"},
        {"QX133-QX110", nullptr, "qx110", nullptr},
        {"inkconfig", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
    };
    // Turns a missing row into visible text, because a std::string must not be built from a null
    // pointer. The helper for the expected side uses the same word, so two misses compare as
    // equal.
    auto dir = [](const ModelRow* row) -> std::string { return row ? row->pszDirName : "(none)"; };
    auto want = [](const char* s) -> std::string { return s ? s : "(none)"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dir(FindModelByDisplayName(c.text)), want(c.exact));
        EXPECT_EQ(dir(FindModelInPrinterName(c.text)), want(c.inPrinter));
        EXPECT_EQ(dir(FindModelInProgramName(c.text)), want(c.inProgram));
    }
}

}  // namespace
}  // namespace qn
