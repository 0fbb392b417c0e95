// A job cancelled through the private cupsd with `cancel`, while a back end
// takes the printer stream at a printer's pace: the engine under rastertoqx
// ends the job as inkfilter does, so what the printer gets is the whole
// job's stream cut between two whole commands, then the form feed and ESC @,
// and inkview reads it as cancelled in the page the cut lies in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/PrivateCups.h"
#include "tests/e2e/CancelledJob.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModel = "qx105";

// The test back end at a printer's pace: 4 KB every 20 ms, about 200 KB/s,
// to the file the scheduler's own test back end would write. It ignores
// SIGTERM, as a back end does that lets the filters end their job.
constexpr const char* kPacedBackEnd = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct qxpaced "Unknown" "Quarnel test back end at a printer pace"'
    exit 0
fi
trap '' TERM
out=${DEVICE_URI#qxpaced:}/job-$1
: > "$out.partial"
while :; do
    n=$(dd bs=4096 count=1 iflag=fullblock status=none | tee -a "$out.partial" | wc -c)
    [ "$n" -eq 0 ] && break
    sleep 0.02
done
mv "$out.partial" "$out.prn"
)";

// Two A6 pages with colour on every line: a column of strips 1/72 inch
// high, each of another shade, none of them white.
constexpr const char* kDocument = R"(%!PS
<< /PageSize [297.64 419.53] >> setpagedevice
2 {
    0 1 419 {
        /y exch def
        y 37 mod 37 div 0.7 mul  y 53 mod 53 div 0.5 mul 0.3 add  0.8 setrgbcolor
        20 y 24 1 rectfill
    } for
    showpage
} repeat
)";

TEST(CupsdCancel, APacedPrinterGetsWholeCommandsThenTheFormFeedAndReset) {
    const std::string why = PrivateCups::Unavailable();
    if (!why.empty()) {
        if (RunningUnderCi()) FAIL() << "the CUPS tests cannot run: " << why;
        GTEST_SKIP() << "no private cupsd: " << why;
    }
    PrivateCups cups;
    std::string reason;
    ASSERT_TRUE(cups.Start(&reason)) << reason;
    const fs::path backEnd = cups.Dir() / "bin/backend/qxpaced";
    std::ofstream(backEnd) << kPacedBackEnd;
    chmod(backEnd.c_str(), 0755);
    const std::string document = (cups.Dir() / "colour.ps").string();
    WriteFile(document, kDocument);
    chmod(document.c_str(), 0644);
    const std::vector<std::string> options = {"-o", "media=A6", "-o", "QnQuality=Fast"};

    ASSERT_TRUE(cups.AddQueue("whole", kModel));
    const int wholeJob = cups.Submit("whole", document, options);
    ASSERT_GT(wholeJob, 0);
    ASSERT_EQ(cups.WaitForJob(wholeJob).nState, 9) << cups.ErrorLog();
    const e2e::CancelledJob job(cups.Output(wholeJob));
    ASSERT_EQ(job.Failure(), "");
    ASSERT_EQ(job.Sheets(), 2u);

    const RunResult added = cups.Client({"lpadmin", "-p", "paced", "-E", "-v",
                                         "qxpaced:" + (cups.Dir() / "out").string(), "-m",
                                         std::string("quarnel/") + kModel + ".ppd"});
    ASSERT_EQ(added.nExitStatus, 0) << added.sErr;
    // Cancels in the first page and in the second.
    for (const std::size_t share : {25, 75}) {
        const std::size_t moment = job.Whole().size() * share / 100;
        SCOPED_TRACE("cancel after " + std::to_string(moment) + " bytes");
        const int id = cups.Submit("paced", document, options);
        ASSERT_GT(id, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // The back end's file, once it has made it.
        const auto taken = [&] {
            std::error_code missing;
            const auto size = fs::file_size(cups.PartialOutputPath(id), missing);
            return missing ? std::uintmax_t{0} : size;
        };
        while (taken() < moment && !fs::exists(cups.OutputPath(id))) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << cups.ErrorLog();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const RunResult cancel = cups.Client({"cancel", std::to_string(id)});
        EXPECT_EQ(cancel.nExitStatus, 0) << cancel.sErr;
        EXPECT_EQ(cups.WaitForJob(id).nState, 7);
        const std::string stream = cups.Output(id);
        ASSERT_NE(stream, job.Whole()) << "the cancel came after the job";
        EXPECT_EQ(job.Check(stream, (cups.Dir() / "cancelled.prn").string(), false), "");
    }
}

}  // namespace
}  // namespace qn::cupstest
