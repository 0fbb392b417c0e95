// Applying option pairs: results, messages, and the first failing pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/InkConfig.h"

namespace qn {
namespace {

class ApplyParamsTest : public ::testing::Test {
  protected:
    // A record as inkconfig has it after reading a function list that offers
    // Fine, Draft and Fast, Plain and Glossy, Tray1, Copies 1 to 99 and
    // Brightness -50 to 50.
    void SetUp() override {
        // The record comes from GetRcInfo and outlives a single test, so choices made earlier must
        // be wiped before the lists are entered again.
        ResetRcInfo();
        EntrySelectList(kParamResolution, "{Fine,Draft,Fast}", rc);
        EntrySelectList(kParamMedia, "{Plain,Glossy}", rc);
        EntrySelectList(kParamPaperSource, "{Tray1}", rc);
        EntrySelectList(kParamColorOrMono, "{Mono,Color}", rc);
        EntrySelectRange(kParamCopies, "{\"1~99\"}", rc, 1);
        EntrySelectRange(kParamBrightness, "{\"-50~50\"}", rc, 1);
        // The model decides whether -feed is accepted: the cases below expect it for qx121 and
        // refuse it for qx110 and qx1210, so a shared prefix is not enough.
        std::snprintf(rc->szModel, sizeof rc->szModel, "%s", "qx121");
    }

    // The vector is taken by value because the program name goes in front, as in a real argument
    // list; the option pairs then start at index 1.
    int Apply(std::vector<const char*> args, std::string* pMessage) {
        args.insert(args.begin(), "inkconfigqx121");
        ::testing::internal::CaptureStderr();
        // The array has no closing null pointer, so the count is what bounds the walk.
        const int result = ApplyCommandParameters(static_cast<int>(args.size()), args.data(), rc);
        *pMessage = ::testing::internal::GetCapturedStderr();
        return result;
    }

    // A negative nIndex means that nothing is selected; it must not be used to index ppszValue.
    const char* Value(int nParam) const {
        const ParamItem& item = rc->pItems[nParam];
        return item.nIndex >= 0 ? item.ppszValue[item.nIndex] : "(none)";
    }

    RcInfo* rc = GetRcInfo();
};

// Result 2 is an option or word that is not recognised, 11 a word the option knows but the lists
// from SetUp do not offer, and 12 a number outside its range. Normal gives 11 because only Fine,
// Draft and Fast were entered, while Super gives 2.
TEST_F(ApplyParamsTest, ResultsAndMessagesOfSinglePairs) {
    const struct {
        std::vector<const char*> args;
        const char* model;
        int result;
        const char* message;
    } cases[] = {
        {{"-reso", "Fine"}, "qx121", 0, ""},
        {{"-reso", "Super"}, "qx121", 2, "Error: -reso Super :invalid option !!\n"},
        {{"-reso", "Normal"}, "qx121", 11, "Error: -reso Normal :prohibited item is selected !!\n"},
        {{"-resolution", "Fine"}, "qx121", 2, "Error: -resolution Fine :invalid option !!\n"},
        {{"-corm", "color"}, "qx121", 2, "Error: -corm color :invalid option !!\n"},
        {{"-copy", "0"}, "qx121", 12, "Error: -copy 0 :out of setting range !!\n"},
        {{"-copy", "100"}, "qx121", 12, "Error: -copy 100 :out of setting range !!\n"},
        {{"-copy", "99"}, "qx121", 0, ""},
        {{"-copy", "5x"}, "qx121", 0, ""},
        {{"-copy", "abc"}, "qx121", 12, "Error: -copy abc :out of setting range !!\n"},
        {{"-brit", "-50"}, "qx121", 0, ""},
        {{"-cont", "1"}, "qx121", 12, "Error: -cont 1 :out of setting range !!\n"},
        {{"-cont", "0"}, "qx121", 0, ""},  // an unlisted range stays 0 to 0
        {{"-feed", "Tray1"}, "qx121", 0, ""},
        {{"-feed", "Tray2"}, "qx121", 11, "Error: -feed Tray2 :prohibited item is selected !!\n"},
        {{"-feed", "Tray1"}, "qx110", 2, "Error: -feed Tray1 :invalid option !!\n"},
        {{"-feed", "Tray1"}, "qx1210", 2, "Error: -feed Tray1 :invalid option !!\n"},
        {{"-ht", "Dither"}, "qx121", 11, "Error: -ht Dither :prohibited item is selected !!\n"},
        {{"Language", "us"}, "qx121", 2, "Error: Language us :invalid option !!\n"},
        {{"", ""}, "qx121", 2, "Error:   :invalid option !!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args[0]) + " " + c.args[1] + " on " + c.model);
        // Accepted pairs change the shared record, so each case starts from a new one. The model
        // is written afterwards because SetUp sets it to qx121.
        SetUp();
        std::snprintf(rc->szModel, sizeof rc->szModel, "%s", c.model);
        std::string message;
        EXPECT_EQ(Apply(c.args, &message), c.result);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ApplyParamsTest, PairsApplyInOrderAndTheLastWins) {
    std::string message;
    // The second -md replaces the first without an error. The later checks only make sense if the
    // whole walk succeeded, so a failure stops here.
    ASSERT_EQ(
        Apply({"-md", "Plain", "-md", "Glossy", "-copy", "5x", "-reso", "Draft", "-feed", "Tray1"},
              &message),
        0);
    EXPECT_EQ(message, "");
    EXPECT_STREQ(Value(kParamMedia), "Glossy");
    EXPECT_STREQ(Value(kParamResolution), "Draft");
    EXPECT_STREQ(Value(kParamPaperSource), "Tray1");
    // Leading digits are enough for a number: 5x is stored as 5.
    EXPECT_EQ(rc->pItems[kParamCopies].nValue, 5);
}

TEST_F(ApplyParamsTest, TheFirstFailingPairEndsTheWalk) {
    std::string message;
    // -copy 0 would give 12 by itself. Getting 2, with copies still at 1, shows that the walk
    // ended at -md.
    EXPECT_EQ(Apply({"-reso", "Fine", "-md", "Bogus", "-copy", "0"}, &message), 2);
    EXPECT_EQ(message, "Error: -md Bogus :invalid option !!\n");
    EXPECT_STREQ(Value(kParamResolution), "Fine");  // in memory only; nothing is written
    EXPECT_EQ(rc->pItems[kParamCopies].nValue, 1);
    // There is no reset between the two calls, so Fine from the first is still selected. The 7 is
    // applied before the failing pair and stays, while Fast after it is not reached.
    EXPECT_EQ(Apply({"-copy", "7", "-md", "Inkjet", "-reso", "Fast"}, &message), 11);
    EXPECT_EQ(message, "Error: -md Inkjet :prohibited item is selected !!\n");
    EXPECT_EQ(rc->pItems[kParamCopies].nValue, 7);
    EXPECT_STREQ(Value(kParamResolution), "Fine");
}

}  // namespace
}  // namespace qn
