// Page buffering of draft A4 pages: each page's tail waits in the page
// buffer until the next page starts ("t" and the tail) or the job ends (the
// tail alone, then ESC @).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/output/JobCommands.h"
#include "engine/output/OutputBuffer.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/EngineSetup.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "filter/PrinterCallbacks.h"
#include "src_header/qnfiletool.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/JobRecords.h"
#include "tests/support/OutputCapture.h"

namespace qn {
namespace {

using test::FromBytes;
using test::Hex;

// 3328 zero bytes, then the 5-byte enter sequence and the 2-byte reset.
constexpr int kPreambleBytes = 3328 + 7;
constexpr int kPageSetupBytes = 43;  // with the two-byte "s" of A4

class PageBufferingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetRcInfo();
        SetSelectionParam(kParamResolution, "Draft", GetRcInfo(), 0);
        SetSelectionParam(kParamPaperType, "A4", GetRcInfo(), 0);
        ps.pContext = &ctx;
        ps.pSettings = &settings;
        ps.pBand = &band;
    }
    void TearDown() override {
        FreePageBuffer();
        FreeEngineMemory();
    }
    // What the line output would do once the paper passed the tail position.
    void HoldBack(const std::string& bytes) {
        ctx.bOutFlags = static_cast<std::uint8_t>(ctx.bOutFlags | kOutHolding);
        WriteOutput(&ctx, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                    static_cast<std::int32_t>(bytes.size()));
    }
    JobInfo job = test::A4JobInfo(0);  // Draft
    PrintSettings settings{};
    EngineContext ctx{};
    BandInfo band{};
    PageState ps{};
};

TEST_F(PageBufferingTest, TailsWaitForTheNextPageAndTheEndOfTheJob) {
    test::OutputCapture capture;
    ASSERT_EQ(StartJobInk(&job, &ps), 0);
    EXPECT_EQ(ctx.bOutFlags, kOutBuffering | kOutFirstPage);
    ASSERT_NE(ctx.pPageBuffer, nullptr);

    // The first page has no predecessor, so the first-page flag is cleared and no "t" is written.
    StartPageInk(&job, &ps);
    EXPECT_EQ(ctx.bOutFlags, kOutBuffering);
    EXPECT_EQ(ctx.nTailStart, 230560u);  // 6892 / 4 = 1723 lines: 160 x 1723 - 45120
    // Holding has not begun, so these bytes go straight out and precede the marker in the stream.
    WriteOutput(&ctx, reinterpret_cast<const std::uint8_t*>("direct1"), 7);
    HoldBack("held1");
    EndPageInk(&ps);

    // Starting page 2 first sends "t" and page 1's tail, then the new page setup. The write
    // pointer is back at the start of the buffer afterwards, ready for this page's tail.
    StartPageInk(&job, &ps);
    EXPECT_EQ(ctx.pPageWrite, ctx.pPageBuffer);
    HoldBack("held2");
    EndPageInk(&ps);
    // This must come before EndJobInk, which frees the page buffer and would lose the tail.
    FlushLastPage(&ctx);
    EXPECT_EQ(ctx.bOutFlags & (kOutBuffering | kOutFinalFlush | kOutHolding), 0);
    EndJobInk();
    EXPECT_EQ(PageBuffer(), nullptr);
    const std::string out = capture.TakeText();

    // After the preamble and two page setups come "direct1" (7), "t" (1), "held1" (5), its form
    // feed and zero byte (2), "held2" (5), the same two bytes again (2) and ESC @ (2).
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kPreambleBytes + 2 * kPageSetupBytes + 7 + 1 +
                                                   5 + 2 + 5 + 2 + 2));
    std::size_t pos = kPreambleBytes;
    const std::string setup = out.substr(pos, kPageSetupBytes);
    EXPECT_EQ(Hex(setup.substr(0, 5)), Hex(FromBytes({0x1B, 0x7C, 0x01, 0x00, 0x09})));
    pos += kPageSetupBytes;
    const std::string expectedMiddle =
        "direct1"
        "t"
        "held1" +
        FromBytes({0x0C, 0x00});
    EXPECT_EQ(Hex(out.substr(pos, expectedMiddle.size())), Hex(expectedMiddle));
    pos += expectedMiddle.size();
    EXPECT_EQ(out.substr(pos, kPageSetupBytes), setup);
    pos += kPageSetupBytes;
    EXPECT_EQ(Hex(out.substr(pos)), Hex("held2" + FromBytes({0x0C, 0x00, 0x1B, 0x40})));
}

TEST_F(PageBufferingTest, LetterBuffersLegalDoesNot) {
    test::OutputCapture capture;
    SetSelectionParam(kParamPaperType, "Letter", GetRcInfo(), 0);
    StartJobInk(&job, &ps);
    EXPECT_EQ(ctx.bOutFlags, kOutBuffering | kOutFirstPage);
    // The first job is not ended here, so its buffer is released by hand before the second start.
    FreePageBuffer();
    SetSelectionParam(kParamPaperType, "Legal", GetRcInfo(), 0);
    job.nPaperHeightPt = 1008;
    StartJobInk(&job, &ps);
    EXPECT_EQ(ctx.bOutFlags, 0);
    EXPECT_EQ(ctx.pPageBuffer, nullptr);
    EXPECT_EQ(PageBuffer(), nullptr);
    FlushLastPage(&ctx);  // nothing held, nothing written
    const std::size_t before = capture.TakeText().size();
    // The two job starts wrote one preamble each; no page was started, so no page setup follows.
    EXPECT_EQ(before, 2u * kPreambleBytes);
}

TEST_F(PageBufferingTest, AbortSendsItsFormFeedAheadOfTheHeldTail) {
    test::OutputCapture capture;
    StartJobInk(&job, &ps);
    StartPageInk(&job, &ps);
    HoldBack("held");
    AbortInk();
    EndJobInk();
    const std::string out = capture.TakeText();
    // "held" does not appear: the abort's form feed bypasses the page buffer although holding is
    // on, and no FlushLastPage sends the tail before EndJobInk.
    EXPECT_EQ(Hex(out.substr(kPreambleBytes + kPageSetupBytes)),
              Hex(FromBytes({0x0C, 0x1B, 0x40})));
}

TEST_F(PageBufferingTest, ATailBeyondThePageBufferGoesOutUnbuffered) {
    test::OutputCapture capture;
    StartJobInk(&job, &ps);
    StartPageInk(&job, &ps);
    HoldBack(std::string(1000, 'a'));
    // As large as the whole buffer, so with 1000 bytes already held it cannot fit. The held bytes
    // are then sent first, which keeps the order, and this block follows directly.
    const std::string big(kPageBufferSize, 'b');  // no longer fits
    WriteOutput(&ctx, reinterpret_cast<const std::uint8_t*>(big.data()),
                static_cast<std::int32_t>(big.size()));
    // Buffering has ended for this page, so its form feed goes out without the zero byte that
    // follows a held one, and the flush below adds nothing.
    EndPageInk(&ps);
    FlushLastPage(&ctx);
    EndJobInk();
    const std::string out = capture.TakeText();
    const std::string body = out.substr(kPreambleBytes + kPageSetupBytes);
    // The two blocks, one form feed and the two bytes of ESC @; a "t" marker would make it one
    // byte longer.
    ASSERT_EQ(body.size(), 1000u + big.size() + 1 + 2);
    EXPECT_EQ(body.substr(0, 1000), std::string(1000, 'a'));
    EXPECT_EQ(body.compare(1000, big.size(), big), 0);
    EXPECT_EQ(Hex(body.substr(1000 + big.size())), Hex(FromBytes({0x0C, 0x1B, 0x40})));
}

}  // namespace
}  // namespace qn
