// The function-list file: section rules, lists, ranges, blanks, and the files
// that ship with the models.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "config/InkConfig.h"
#include "family/FamilyLookups.h"

namespace qn {
namespace {

// Feeds function lists to the loader and reads back what they permit: flags in bEnable for items
// with named values, nMin and nMax for numerical ones. Some tests call the list and range parsers
// directly, others go through a file in a temporary directory, and the last one loads the
// generated list of each model. All of them work on the one shared record, which is reset before
// each test because permissions only ever add up.
class FuncFileTest : public ::testing::Test {
  protected:
    // Clears the permissions and ranges that an earlier test left in the shared record.
    void SetUp() override { ResetRcInfo(); }

    // Writes the text to a file and loads it at once. A second call in the same test replaces the
    // file but keeps the permissions already in the record.
    int Load(const std::string& content) {
        const std::string path = dir.File("qnqx121func");
        test::WriteFile(path, content);
        return LoadFuncFile(path.c_str(), rc);
    }

    // Names of the permitted values of an item, in table order.
    std::vector<std::string> Permitted(int nParam) const {
        const ParamItem& item = rc->pItems[nParam];
        std::vector<std::string> names;
        // A numerical item has a count of 0, so its list comes out empty and ppszValue, which is
        // null there, is never read.
        for (int v = 0; v < item.nCount; ++v) {
            if (item.bEnable[v] == 1) {
                names.emplace_back(item.ppszValue[v]);
            }
        }
        return names;
    }

    std::pair<int, int> Range(int nParam) const {
        return {rc->pItems[nParam].nMin, rc->pItems[nParam].nMax};
    }

    test::TempDir dir;
    // Fetched once per test. ResetRcInfo restores the record in place, so the pointer stays good
    // across resets within a test.
    RcInfo* rc = GetRcInfo();
};

using Names = std::vector<std::string>;
using Bounds = std::pair<int, int>;

TEST_F(FuncFileTest, ListsPermitTheNamedValues) {
    const struct {
        const char* line;
        Names permitted;  // of Media
        int result;       // of EntrySelectList
    } cases[] = {
        {"{Plain,Inkjet}", {"Plain", "Inkjet"}, 0},
        {"{Plain,Foo}", {"Plain"}, 0},
        {"{Plain,Inkjet", {"Plain"}, -1},  // last element without "}"
        {"{Glossy}", {"Glossy"}, 0},
        {"{Foo,Bar}", {}, -1},
        {"{}", {}, -1},
        {"Plain,Inkjet}", {}, -1},         // no "{"
        {"{plain,INKJET}", {}, -1},        // case-sensitive
        {"{Plain}Inkjet}", {"Plain"}, 0},  // ends at the first "}"
        {"{Plain,,Glossy,}", {"Plain", "Glossy"}, 0},
        {"{Inkjet,Plain,Inkjet}", {"Plain", "Inkjet"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ResetRcInfo();
        EXPECT_EQ(EntrySelectList(kParamMedia, c.line, rc), c.result);
        // Elements take effect one by one as they are read. That is why "{Plain,Inkjet" still
        // permits Plain although the result is -1, and why an unknown name beside a known one does
        // no harm. The result is 0 once at least one name was permitted and the list was closed.
        EXPECT_EQ(Permitted(kParamMedia), c.permitted);
        EXPECT_EQ(rc->pItems[kParamMedia].nIndex, 0);  // the current value is not touched
    }
    EXPECT_EQ(EntrySelectList(kParamMedia, nullptr, rc), -1);
}

TEST_F(FuncFileTest, EnableSelectValueByExactName) {
    ParamItem* media = &rc->pItems[kParamMedia];
    // The result is 1 when the name was found and 0 when it was not. Transparencies is the fifth
    // value, so its flag is at position 4.
    EXPECT_EQ(EnableSelectValue("Transparencies", media), 1);
    EXPECT_EQ(media->bEnable[4], 1);
    EXPECT_EQ(EnableSelectValue("Transparency", media), 0);
    // Copies has no named values, so no name can match, not even one that looks like a number.
    EXPECT_EQ(EnableSelectValue("1", &rc->pItems[kParamCopies]), 0);
}

TEST_F(FuncFileTest, RangesSetBoundsInEitherOrder) {
    const struct {
        const char* text;
        int result;
        Bounds bounds;  // of Copies afterwards, starting from 5..7
    } cases[] = {
        {"{\"1~99\"}", 0, {1, 99}},
        {"{\"99~1\"}", 0, {1, 99}},  // swapped
        {"{\"-50~50\"}", 0, {-50, 50}},
        {"{\"1~99\"", 0, {1, 99}},  // closing brace missing: still set
        {"{\"1~99\"}junk", 0, {1, 99}},
        {"{\"x~\"}", 0, {0, 0}},  // no digits convert to 0
        {"{\"3~3\"}", 0, {3, 3}},
        // Beyond what the item holds: up to its end, never a cut-down or
        // empty range.
        {"{\"1~70000\"}", 0, {1, 32767}},
        {"{\"0~40000\"}", 0, {0, 32767}},
        {"{\"-70000~5\"}", 0, {-32768, 5}},
        {"{1~99}", -1, {5, 7}},      // no double quotes
        {"{\"1~99}", -1, {5, 7}},    // closing double quote missing
        {"{\"1-99\"}", -1, {5, 7}},  // no "~"
        {"\"1~99\"", -1, {5, 7}},    // no "{"
        {"", -1, {5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 5..7 and not from the built-in 0..0 tells a range that was left alone from
        // one that was set to zero, as "{\"x~\"}" does.
        rc->pItems[kParamCopies].nMin = 5;
        rc->pItems[kParamCopies].nMax = 7;
        EXPECT_EQ(EntrySelectRange(kParamCopies, c.text, rc, 1), c.result);
        EXPECT_EQ(Range(kParamCopies), c.bounds);
    }
    rc->pItems[kParamCopies].nMin = 5;
    EXPECT_EQ(EntrySelectRange(kParamCopies, nullptr, rc, 1), -1);
    // A null text is refused before the bounds are touched.
    EXPECT_EQ(rc->pItems[kParamCopies].nMin, 5);
}

TEST_F(FuncFileTest, OnlyTheSelectionItemSectionCounts) {
    // Blanks are removed before a line is judged, so "[ Selection Item ]" opens the section and
    // the spaced list and range still work. Any other header closes it, including
    // "[SelectionItemX]", which only begins with the right name. Unknown keys, lines without "="
    // and the empty Language list are passed over without making the load fail.
    ASSERT_EQ(Load("Media={Plain}\n"
                   "[Other]\n"
                   "Media={Inkjet}\n"
                   "# [SelectionItem] in a comment opens nothing\n"
                   "[ Selection Item ]\n"
                   "Media = { Glossy , QuarnelGlossy }\n"
                   "Copies = { \" 1 ~ 99 \" }\n"
                   "\n"
                   "[Info]\n"
                   "Media={Transparencies}\n"
                   "Copies={\"1~5\"}\n"
                   "[SelectionItemX]\n"
                   "BlueKey={\"-9~9\"}\n"
                   "[SelectionItem]\n"
                   "RResolution={Fine,Draft}\n"
                   "Language={}\n"
                   "Speed={Fast}\n"
                   "NoEquals\n"
                   "Brightness={\"50~-50\"}\n"),
              0);
    // The names come back in table order, not in the order of the line, which had Glossy first.
    EXPECT_EQ(Permitted(kParamMedia), (Names{"QuarnelGlossy", "Glossy"}));
    EXPECT_EQ(Permitted(kParamResolution), (Names{"Draft", "Fine"}));
    EXPECT_EQ(Range(kParamCopies), (Bounds{1, 99}));
    EXPECT_EQ(Range(kParamBrightness), (Bounds{-50, 50}));
    // The BlueKey line stands under "[SelectionItemX]", so the built-in 0..0 remains.
    EXPECT_EQ(Range(kParamBlueKey), (Bounds{0, 0}));
    // Language's values stay permitted; no line clears a permission.
    EXPECT_EQ(Permitted(kParamLanguage), (Names{"us", "canada", "other"}));
}

TEST_F(FuncFileTest, PermissionsAccumulateOverLinesAndSections) {
    ASSERT_EQ(
        Load(
            "[SelectionItem]\nMedia={Plain}\n[X]\nMedia={Inkjet}\n[SelectionItem]\nMedia={Glossy}\n"
            "Media={Plain,Transparencies}\n"),
        0);
    // Inkjet is absent because its line stood under [X]. The second Plain changes nothing, since a
    // flag that is already set stays set.
    EXPECT_EQ(Permitted(kParamMedia), (Names{"Plain", "Glossy", "Transparencies"}));
}

// A function list saved with CR LF line ends opens its section and lists
// its values as one with line feeds.
TEST_F(FuncFileTest, CrLfLineEndsReadLikeLineFeeds) {
    ASSERT_EQ(Load("[SelectionItem]\r\nMedia={Plain,Glossy}\r\nColorEnhance={OFF,ON}\r\n"
                   "Brightness={\"-50~50\"}\r\n"),
              0);
    EXPECT_EQ(Permitted(kParamMedia), (Names{"Plain", "Glossy"}));
    EXPECT_EQ(Permitted(kParamColorEnhance), (Names{"OFF", "ON"}));
    EXPECT_EQ(Range(kParamBrightness), (Bounds{-50, 50}));
}

TEST_F(FuncFileTest, FileWithoutSectionChangesNothing) {
    ASSERT_EQ(Load("Media={Plain,Inkjet}\nCopies={\"1~99\"}\n"), 0);
    // Stops short of Language, whose values are permitted from the start and would not be empty.
    for (int i = 0; i < kParamLanguage; ++i) {
        EXPECT_EQ(Permitted(i), Names{}) << rc->pItems[i].pszKey;
        EXPECT_EQ(Range(i), (Bounds{0, 0})) << rc->pItems[i].pszKey;
    }
    EXPECT_EQ(Load(""), 0);
}

TEST_F(FuncFileTest, LongLinesAndBinaryBytesDoNotBreakReading) {
    // The Media line has 2014 characters and is read as 1023 and 991. The first piece has the key
    // but no "}", and its only element is no known name; the second piece holds ",Plain}" but no
    // "=", so it is no key line. The last line has no line feed and must still count.
    ASSERT_EQ(Load("[SelectionItem]\nMedia={" + std::string(2000, 'A') +
                   ",Plain}\n\xff\xfe\x01\n"
                   "Copies={\"1~9\"}"),
              0);
    // The long line came in pieces, none of them a whole list: nothing permitted.
    EXPECT_EQ(Permitted(kParamMedia), Names{});
    EXPECT_EQ(Range(kParamCopies), (Bounds{1, 9}));
}

TEST_F(FuncFileTest, MissingFileIsReportedWithItsPath) {
    const std::string path = dir.File("nofunc");
    ::testing::internal::CaptureStderr();
    // The result is the reporter's code for a file that cannot be opened, not -1 as from the list
    // and range parsers.
    EXPECT_EQ(LoadFuncFile(path.c_str(), rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + path + " :cannot open file !!\n");
}

TEST_F(FuncFileTest, ReadErrorIsReportedLikeAMissingFile) {
    // A directory opens for reading but every read fails.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFuncFile(dir.Path().c_str(), rc), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + dir.Path().string() + " :cannot open file !!\n");
}

// The shipped function lists: every value of every selection item,
// PaperSource only on the models with a choice of trays (of the QX110 and
// the QX121, only the QX121), and the family's ranges of the numbers.
TEST_F(FuncFileTest, ShippedFunctionListsOfAllModels) {
    EXPECT_TRUE(family::OffersPaperSource("qx121"));
    EXPECT_FALSE(family::OffersPaperSource("qx110"));
    for (const family::Model& model : family::kModels) {
        const std::string dirName = model.pszDirName;
        SCOPED_TRACE(dirName);
        ResetRcInfo();
        const std::string path =
            std::string(QN_BINARY_DIR) + "/data/models/" + dirName + "/inf/qn" + dirName + "func";
        ASSERT_EQ(LoadFuncFile(path.c_str(), rc), 0);
        for (int i = 0; i <= kParamLanguage; ++i) {
            const ParamItem& item = rc->pItems[i];
            if (item.nCount == 0) {
                const family::NumberRange* range = family::FindNumberRange(item.pszKey);
                ASSERT_NE(range, nullptr) << item.pszKey;
                EXPECT_EQ(Range(i), (Bounds{range->nMin, range->nMax})) << item.pszKey;
                continue;
            }
            const std::size_t offered = i == kParamPaperSource
                                            ? family::OfferedTrays(model).size()
                                            : static_cast<std::size_t>(item.nCount);
            EXPECT_EQ(Permitted(i).size(), offered) << item.pszKey;
        }
    }
}

}  // namespace
}  // namespace qn
