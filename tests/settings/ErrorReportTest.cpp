// The error reporter: every code's message in both forms.
#include <gtest/gtest.h>

#include <string>

#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// Runs the error reporter with stderr captured and compares the exact text and the returned code.
// The helper hands back the text as its result and the code through pResult, so one call yields
// both for the table of cases. Codes without a message must print nothing and still come back
// unchanged. The debug trace is held to silence on both output streams.
std::string Report(int code, const char* arg, int* pResult) {
    ::testing::internal::CaptureStderr();
    *pResult = ReportError(code, arg);
    return ::testing::internal::GetCapturedStderr();
}

TEST(ErrorReportTest, MessagesOfEveryCode) {
    // Codes 1, 2, 6, 11 and 12 put a space before the colon that follows the argument, while 7 and
    // 8 do not. Codes 3, 4, 5 and 9 drop an argument even when one is given.
    const struct {
        int code;
        const char* arg;
        const char* message;
    } cases[] = {
        {0, nullptr, ""},
        {0, "x", ""},
        {1, nullptr, "Error: cannot open file !!\n"},
        {1, "/tmp/a b", "Error: /tmp/a b :cannot open file !!\n"},
        {2, nullptr, "Error: invalid option !!\n"},
        {2, "-reso Super", "Error: -reso Super :invalid option !!\n"},
        {3, "ignored", "Error: exception handling !!\n"},
        {4, "ignored", "Error: section not found !!\n"},
        {5, nullptr, "Error: invalid printer name at rc-file !!\n"},
        {5, "ignored", "Error: invalid printer name at rc-file !!\n"},
        {6, "A4", "Error: A4 :invalid format found in paperinf !!\n"},
        {7, "QnA4_B", "Error: QnA4_B: paper info not found in paperinf !!\n"},
        {8, "QX999", "Error: QX999: this model is not supported !!\n"},
        {9, "ignored", "Error: memory allocation failed !!\n"},
        {10, nullptr, "Error: error occurred at print phase !!\n"},
        {11, nullptr, "Error: prohibited item is selected !!\n"},
        {11, "-md Glossy", "Error: -md Glossy :prohibited item is selected !!\n"},
        {12, nullptr, "Error: out of setting range !!\n"},
        {12, "-copy 0", "Error: -copy 0 :out of setting range !!\n"},
        {13, "x", ""},
        {42, nullptr, ""},
        {-1, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        int result = 0;
        EXPECT_EQ(Report(c.code, c.arg, &result), c.message);
        // The code is returned even for 13, 42 and -1, which have no message, so a caller can pass
        // the result on as its own status.
        EXPECT_EQ(result, c.code);
    }
}

TEST(ErrorReportTest, ArgumentFormsWithoutArgumentStayInBounds) {
    int result = 0;
    // A null argument counts as empty text for this code, which leaves two colons with one space
    // between them.
    EXPECT_EQ(Report(7, nullptr, &result), "Error: : paper info not found in paperinf !!\n");
    EXPECT_EQ(result, 7);
}

TEST(ErrorReportTest, DebugTraceWritesNothing) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The arguments match the format, so the silence does not come from a malformed call.
    EXPECT_EQ(DebugTrace("ID(%d) index(%d)\n", 4, -1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qn
