// A cancel while the filter makes the pages of a job side by side: SIGTERM
// once the printer has taken a part of the stream, while the later sheets
// are still being made (their output held in memory or spilled to files, the
// copies of a page printed from its spool file). Whatever the moment, the
// stream is the whole job's cut between two whole commands, then a form feed
// and the printer reset, the status is 0, and nothing is left in TMPDIR.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/CancelledJob.h"
#include "tests/e2e/E2eJob.h"
#include "tests/support/RunProgram.h"

namespace qn::e2e {
namespace {

constexpr int kMoments = 8;

struct SideBySideJob {
    const char* pszName;
    Settings settings;
    std::vector<std::string> env;
};

void PrintTo(const SideBySideJob& job, std::ostream* os) {
    *os << job.pszName;
}

class SideBySideCancel : public ::testing::TestWithParam<SideBySideJob> {};

TEST_P(SideBySideCancel, EveryMomentEndsWithWholeCommandsAndTheReset) {
    std::signal(SIGPIPE, SIG_IGN);
    const SideBySideJob& c = GetParam();
    JobDir job("A4:side by side page\t480\t2200\n");
    const std::string pages = job.MakePages("pages", "A4", c.settings.at("RResolution"),
                                            {"--pages", "4", "--page-marks"});
    const std::string rc = (job.Dir() / "rc").string();
    test::WriteFile(rc, ResourceFileText(c.settings));
    const test::RunResult whole = job.Print(c.settings, pages, {"INKFILTER_THREADS=1"});
    ASSERT_EQ(whole.nExitStatus, 0) << whole.sErr;
    const CancelledJob reference(whole.sOut);
    ASSERT_EQ(reference.Failure(), "");

    const std::filesystem::path tmp = job.Dir() / "tmp";
    std::filesystem::create_directory(tmp);
    std::vector<std::string> env = {"INKFILTER_THREADS=4", "TMPDIR=" + tmp.string()};
    env.insert(env.end(), c.env.begin(), c.env.end());
    int cuts = 0;
    // Moments inside the job, after its first sheet has begun (a signal
    // before it ends the filter by its default action).
    for (int i = 1; i <= kMoments; ++i) {
        const std::size_t moment = whole.sOut.size() * static_cast<std::size_t>(i) / (kMoments + 1);
        SCOPED_TRACE("moment " + std::to_string(i) + " (" + std::to_string(moment) + " bytes)");
        test::RunningProgram filter({InkfilterPath(), "-pi", job.PaperInfPath(), "-rc", rc, pages},
                                    "/dev/null", env);
        ASSERT_TRUE(filter.ReadExactly(moment));
        filter.Signal(SIGTERM);
        const int status = filter.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(reference.Check(filter.Output(), (job.Dir() / "cut.prn").string(), false), "");
        if (filter.Output() != whole.sOut) ++cuts;
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "files left in TMPDIR";
    }
    // The moments lie inside the job: most of them cut it.
    EXPECT_GE(cuts, kMoments / 2);
}

const SideBySideJob kJobs[] = {
    {"Normal", {{"PaperType", "A4"}, {"RResolution", "Normal"}}, {}},
    {"PhotoSpilled",
     {{"PaperType", "A4"}, {"RResolution", "Photo"}},
     {"INKFILTER_HELD_OUTPUT=0", "INKFILTER_READ_AHEAD=0"}},
    {"FastCopies",
     {{"PaperType", "A4"}, {"RResolution", "Fast"}, {"Copies", "2"}, {"Collate", "OFF"}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, SideBySideCancel, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<SideBySideJob>& param) {
                             return std::string(param.param.pszName);
                         });

}  // namespace
}  // namespace qn::e2e
