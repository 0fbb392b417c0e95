// A printer that is gone (a closed pipe, a full device): the first write
// that fails is inkfilter's last to the printer. Neither the rest of the
// sheet nor its form feed nor the reset is tried.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/E2eJob.h"

namespace qn::e2e {
namespace {

// Write calls a process that has ended but is not yet reaped has made.
long WriteCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

TEST(PrinterGone, TheFirstFailedWriteIsTheLast) {
    JobDir job("Legal:printer gone\t960\t1200\n");
    const Settings settings = {{"PaperType", "Legal"}, {"RResolution", "Normal"}};
    const std::string rc = (job.Dir() / "rc").string();
    test::WriteFile(rc, ResourceFileText(settings));
    const std::string pages =
        job.MakePages("pages", "Legal", "Normal", {"--pattern", "chart", "--pages", "2"});
    const std::string errPath = (job.Dir() / "err").string();
    for (const bool pipeClosed : {true, false}) {
        SCOPED_TRACE(pipeClosed ? "closed pipe" : "full device");
        int fds[2] = {-1, -1};
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);  // nobody reads
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string inkfilter = InkfilterPath();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeClosed ? fds[1] : full, 1);
            dup2(err, 2);
            execl(inkfilter.c_str(), inkfilter.c_str(), "-pi", job.PaperInfPath().c_str(), "-rc",
                  rc.c_str(), pages.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        close(full);
        close(err);
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        const long writes = WriteCalls(pid);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string lines =
            "ERROR: Writing to the printer failed!\nINFO: The printer is ready to print.\n";
        EXPECT_EQ(test::ReadFile(errPath), lines);
        // One write to the printer, one for each status line. A sanitizer's
        // runtime makes write calls of its own (it probes memory through a
        // pipe as threads start), so there the count says nothing.
        ASSERT_GE(writes, 0) << "no write count in /proc";
#ifndef QN_SANITIZED
        EXPECT_EQ(writes, 1 + 2);
#endif
    }
}

}  // namespace
}  // namespace qn::e2e
