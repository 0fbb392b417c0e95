// The built-in item table: keys, options, values, labels, inner numbers and
// defaults, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/FamilyLookups.h"
#include "src_header/SettingsPrivate.h"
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

// The values of Media, RResolution, PaperType and PaperSource are rows of the
// family table (FamilyValuesInTheFamilyOrder).
constexpr int kMediaCount = static_cast<int>(family::kOfferedMediaCount);
constexpr int kQualityCount = static_cast<int>(family::kQualities.size());
constexpr int kPaperCount = static_cast<int>(family::kOfferedPaperCount);
constexpr int kTrayCount = static_cast<int>(family::kTrays.size());

const ItemRow kItems[] = {
    {"Media", "-md", kMediaCount, "Plain"},
    {"RResolution", "-reso", kQualityCount, "Fast"},
    {"BiDirPrint", "-bidir", 2, "ON"},
    {"MirrorPrint", "-mirro", 2, "OFF"},
    {"PaperType", "-pt", kPaperCount, "Letter"},
    {"PaperThick", "-thick", 2, "Regular"},
    {"PaperSource", "-feed", kTrayCount, "AUTO"},
    {"Copies", "-copy", 0, "1"},
    {"ColorOrMono", "-corm", 2, "Color"},
    {"Collate", "-collate", 2, "OFF"},
    {"Document", "-doc", 3, "Photo"},
    {"ColorMatch", "-cm", 3, "Natural"},
    {"HalfTone", "-ht", 2, "Diffusion"},
    {"ColorEnhance", "-ce", 2, "OFF"},
    {"SlowDrying", "-sd", 2, "OFF"},
    {"Brightness", "-brit", 0, "0"},
    {"Contrast", "-cont", 0, "0"},
    {"RedKey", "-red", 0, "0"},
    {"GreenKey", "-green", 0, "0"},
    {"BlueKey", "-blue", 0, "0"},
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
    const std::vector<ValueRow> offOn = {{"OFF", "OFF", 0}, {"ON", "ON", 1}};
    ExpectValues(Item(kParamBiDir), offOn);
    ExpectValues(Item(kParamMirror), offOn);
    ExpectValues(Item(kParamPaperThick), {{"Regular", "Regular", 1}, {"Thick", "Thick", 3}});
    ExpectValues(Item(kParamColorOrMono), {{"Mono", "Grayscale", 0}, {"Color", "Color", 1}});
    ExpectValues(Item(kParamCollate), offOn);
    ExpectValues(Item(kParamDocument),
                 {{"Photo", "Photo", 4}, {"Graphics", "Graphics", 8}, {"Custom", "Custom", 12}});
    ExpectValues(Item(kParamColorMatch),
                 {{"Natural", "Natural", 1}, {"Vivid", "Vivid", 2}, {"None", "None", 0}});
    ExpectValues(Item(kParamHalfTone), {{"Diffusion", "Diffusion", 1}, {"Dither", "Dither", 0}});
    ExpectValues(Item(kParamColorEnhance), offOn);
    ExpectValues(Item(kParamSlowDrying), offOn);
    ExpectValues(Item(kParamLanguage),
                 {{"us", "LANG_USA", 1}, {"canada", "LANG_CANADA", 2}, {"other", "LANG_OTHER", 0}});
}

// The family's rows in the family's order; a paper's inner number is its
// printer paper-size code. (The published rows are held against the family
// table where it is compiled.)
TEST_F(ParamTableTest, FamilyValuesInTheFamilyOrder) {
    std::vector<ValueRow> media, qualities, papers, trays;
    for (const family::MediaType* m : family::kOfferedMedia)
        media.push_back({m->pszName, m->pszLabel, m->nInner});
    for (const family::Quality& q : family::kQualities)
        qualities.push_back({q.pszName, q.pszLabel, q.nInner});
    for (const family::Paper* p : family::kOfferedPapers)
        papers.push_back({p->pszName, p->pszLabel, p->wCode});
    for (const family::Tray& t : family::kTrays) trays.push_back({t.pszName, t.pszLabel, t.nInner});
    ExpectValues(Item(kParamMedia), media);
    ExpectValues(Item(kParamResolution), qualities);
    ExpectValues(Item(kParamPaperType), papers);
    ExpectValues(Item(kParamPaperSource), trays);
    // The names a user gives stay those of the printer's documentation.
    EXPECT_STREQ(Item(kParamPaperType).ppszValue[19], "QnHagaki_B");
    EXPECT_STREQ(Item(kParamPaperType).ppszLabel[6], "JIS B5");
    EXPECT_EQ(Item(kParamPaperType).pnInner[10], 265);
    EXPECT_EQ(Item(kParamMedia).pnInner[2], 5);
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

TEST(ModelTableTest, TheFamilysModelsInOrderEndedByNulls) {
    ASSERT_EQ(kModelCount, static_cast<int>(family::kModels.size()));
    for (int i = 0; i < kModelCount; ++i) {
        EXPECT_STREQ(ModelTable[i].pszDisplayName, family::kModels[i].pszDisplayName);
        EXPECT_STREQ(ModelTable[i].pszDirName, family::kModels[i].pszDirName);
    }
    EXPECT_STREQ(ModelTable[0].pszDisplayName, "QX101");
    EXPECT_STREQ(ModelTable[40].pszDirName, "qx141");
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
