// Jobs of several sheets through the real programs: copies made by the
// filter, page buffering on draft pages, and termination in mid-page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSmallPapers = "A4:e2e page\t320\t256\n";

// The bytes of each sheet: from its page setup to the next one, the last
// up to the job's closing ESC @.
std::vector<std::string> SheetBytes(const std::string& stream, const StreamView& view) {
    std::vector<std::string> sheets;
    for (std::size_t i = 0; i < view.aSheets.size(); ++i) {
        const std::size_t begin = view.aSheets[i].nSetupOffset;
        const std::size_t end =
            i + 1 < view.aSheets.size() ? view.aSheets[i + 1].nSetupOffset : stream.size() - 2;
        sheets.push_back(stream.substr(begin, end - begin));
    }
    return sheets;
}

// Spool files are named by the time of day: 13 hexadecimal digits.
std::vector<std::string> SpoolFilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 13 && name.find_first_not_of("0123456789abcdef") == std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Equal byte strings, or where they first differ.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
           << (diff.first - a.begin());
}

// Copies are made by the filter: uncollated, each page's sheets follow one
// another; collated, each page prints once. With ordered dither the copies
// of a page are the same byte for byte. Error diffusion runs its noise on
// through the job, so there the copies agree in their dots only roughly.
TEST(E2eCopies, UncollatedCopiesRepeatEachSheetCollatedPrintOnce) {
    JobDir job(kSmallPapers);
    const std::string pages =
        job.MakePages("two", "A4", "Normal", {"--pages", "2", "--page-marks"});
    const Settings dither = {{"PaperType", "A4"},
                             {"RResolution", "Normal"},
                             {"Document", "Graphics"},
                             {"Copies", "3"},
                             {"Collate", "OFF"}};

    const test::RunResult uncollated = job.Print(dither, pages);
    ASSERT_EQ(uncollated.nExitStatus, 0) << uncollated.sErr;
    EXPECT_TRUE(SpoolFilesIn(job.Dir().Path()).empty());
    const StreamView view = job.View(uncollated.sOut, {}, false);
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    ASSERT_EQ(view.aSheets.size(), 6u);
    const std::vector<std::string> sheets = SheetBytes(uncollated.sOut, view);
    EXPECT_TRUE(SameBytes(sheets[1], sheets[0]));
    EXPECT_TRUE(SameBytes(sheets[2], sheets[0]));
    EXPECT_TRUE(SameBytes(sheets[4], sheets[3]));
    EXPECT_TRUE(SameBytes(sheets[5], sheets[3]));
    EXPECT_FALSE(SameBytes(sheets[3], sheets[0]));
    // Page 2 carries two marks, page 1 one: more black dots on sheets 4 to 6.
    EXPECT_GT(view.aSheets[3].aDots[3], view.aSheets[0].aDots[3]);

    Settings collate = dither;
    collate["Collate"] = "ON";
    const test::RunResult collated = job.Print(collate, pages);
    ASSERT_EQ(collated.nExitStatus, 0) << collated.sErr;
    const StreamView once = job.View(collated.sOut, {}, false);
    ASSERT_EQ(once.nStatus, 0) << once.sErr;
    ASSERT_EQ(once.aSheets.size(), 2u);
    const std::vector<std::string> collatedSheets = SheetBytes(collated.sOut, once);
    EXPECT_TRUE(SameBytes(collatedSheets[0], sheets[0]));
    EXPECT_TRUE(SameBytes(collatedSheets[1], sheets[3]));

    Settings diffusion = dither;
    diffusion["Document"] = "Photo";
    const test::RunResult diffused = job.Print(diffusion, pages);
    ASSERT_EQ(diffused.nExitStatus, 0) << diffused.sErr;
    const StreamView diffusedView = job.View(diffused.sOut, {}, false);
    ASSERT_EQ(diffusedView.nStatus, 0) << diffusedView.sErr;
    ASSERT_EQ(diffusedView.aSheets.size(), 6u);
    for (std::size_t sheet = 0; sheet < 6; ++sheet) {
        const SheetView& first = diffusedView.aSheets[sheet < 3 ? 0 : 3];
        for (std::size_t ink = 0; ink < kInkCount; ++ink) {
            const double expected = static_cast<double>(first.aDots[ink]);
            EXPECT_NEAR(static_cast<double>(diffusedView.aSheets[sheet].aDots[ink]), expected,
                        0.02 * expected + 8)
                << "sheet " << sheet + 1 << " ink " << kInkNames[ink];
        }
    }
}

// Removes from a buffered stream exactly what buffering adds to the stream
// of the same pages printed without it: the "t" before each held tail and
// the zero byte after each held form feed. Fails when anything else differs.
::testing::AssertionResult SameApartFromHeldTails(const std::string& buffered,
                                                  const std::string& plain, int* markers,
                                                  int* heldFeeds) {
    *markers = 0;
    *heldFeeds = 0;
    std::size_t b = 0;
    std::size_t p = 0;
    while (b < buffered.size() && p < plain.size()) {
        if (buffered[b] == plain[p]) {
            ++b;
            ++p;
        } else if (buffered[b] == 't') {
            ++*markers;
            ++b;
        } else if (buffered[b] == '\0' && b > 0 && buffered[b - 1] == '\x0C' && p > 0 &&
                   plain[p - 1] == '\x0C') {
            ++*heldFeeds;
            ++b;
        } else {
            return ::testing::AssertionFailure()
                   << "the streams differ at byte " << b << " of the buffered one and " << p
                   << " of the other";
        }
    }
    if (b != buffered.size() || p != plain.size()) {
        return ::testing::AssertionFailure() << "one stream is longer: " << buffered.size() - b
                                             << " and " << plain.size() - p << " bytes left";
    }
    return ::testing::AssertionSuccess();
}

// Draft pages on A4 and Letter hold back each page's tail until the next
// page starts. Apart from the markers and the held form feeds the stream is
// the one the same pages give without buffering (on Legal paper of the same
// printable size, whose only other difference is the paper-size byte).
TEST(E2ePageBuffering, DraftTailsHeldBackAndFlushedInOrder) {
    constexpr std::size_t kPaperCodeOffset = 27;  // "s" parameter inside the page setup
    for (const char* paper : {"A4", "Letter"}) {
        SCOPED_TRACE(paper);
        JobDir job(std::string(paper) +
                   ":e2e tall page\t400\t2400\nLegal:e2e tall page\t400\t2400\n");
        const std::string pages =
            job.MakePages("three", paper, "Draft", {"--pages", "3", "--page-marks"});
        const Settings settings = {{"PaperType", paper}, {"RResolution", "Draft"}};
        const test::RunResult buffered = job.Print(settings, pages);
        Settings legal = settings;
        legal["PaperType"] = "Legal";
        const test::RunResult plain = job.Print(legal, pages);
        ASSERT_EQ(buffered.nExitStatus, 0) << buffered.sErr;
        ASSERT_EQ(plain.nExitStatus, 0) << plain.sErr;

        const StreamView heldView = job.View(buffered.sOut, {}, false);
        const StreamView plainView = job.View(plain.sOut, {}, false);
        ASSERT_EQ(heldView.nStatus, 0) << heldView.sErr;
        ASSERT_EQ(plainView.nStatus, 0) << plainView.sErr;
        ASSERT_EQ(heldView.aSheets.size(), 3u);
        ASSERT_EQ(plainView.aSheets.size(), 3u);
        EXPECT_TRUE(heldView.aSheets[0].bTailHeld);
        EXPECT_TRUE(heldView.aSheets[1].bTailHeld);

        std::string reference = plain.sOut;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t at = plainView.aSheets[i].nSetupOffset + kPaperCodeOffset;
            ASSERT_EQ(reference[at - 1], 's');
            reference[at] = buffered.sOut[heldView.aSheets[i].nSetupOffset + kPaperCodeOffset];
        }
        int markers = 0;
        int heldFeeds = 0;
        EXPECT_TRUE(SameApartFromHeldTails(buffered.sOut, reference, &markers, &heldFeeds));
        EXPECT_EQ(markers, 2);    // before the tails of pages 1 and 2; the last is flushed without
        EXPECT_EQ(heldFeeds, 3);  // every page's form feed was held back
        EXPECT_EQ(buffered.sOut.substr(buffered.sOut.size() - 4),
                  std::string("\x0C\x00\x1B\x40", 4));
    }
}

// SIGTERM while a page with ink is being printed, with the filter waiting
// for the rest of the page: the sheet is ended with a form feed, the job
// with ESC @, the exit status is 0 and the spool file of the copies is gone.
TEST(E2eTermination, SigtermInMidPageEndsTheSheetAndTheJob) {
    JobDir job("A4:e2e long page\t320\t1400\n");
    const std::string pages = job.MakePages("long", "A4", "Normal", {"--pattern", "ramp"});
    const std::string page = test::ReadFile(pages);
    const std::string rc = (job.Dir() / "qnqx121rc").string();
    test::WriteFile(
        rc, ResourceFileText({{"PaperType", "A4"}, {"RResolution", "Normal"}, {"Copies", "2"}}));

    test::RunningProgram filter({InkfilterPath(), "-pi", job.PaperInfPath(), "-rc", rc},
                                "/dev/null", {"TMPDIR=" + job.Dir().Path().string()});

    // The header and the first band and a half of the page go in from a
    // thread of their own, so that the filter's output never waits for us;
    // the rest of the page is held back.
    const std::size_t header = page.find("255\n") + 4;
    const std::size_t partial = header + std::size_t{320} * 3 * 800;
    std::thread writer([&] { filter.Send(page.substr(0, partial)); });

    // Wait until the sheet has started: its page setup has reached us.
    const bool started = filter.ReadUntil(std::string("\x59\x00\x00\x58\x00\x00", 6));
    EXPECT_TRUE(started) << "no page setup from the filter";
    if (started) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(200));  // let it work on the first band
        EXPECT_FALSE(SpoolFilesIn(job.Dir().Path()).empty()) << "the copies should be spooled";
    }
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    writer.join();
    ASSERT_TRUE(WIFEXITED(status))
        << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& stream = filter.Output();
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(stream.substr(stream.size() - 3), std::string("\x0C\x1B\x40", 3));
    EXPECT_TRUE(SpoolFilesIn(job.Dir().Path()).empty());
}

}  // namespace
}  // namespace qn::e2e
