// The application as CUPS uses it without a driver: a private cupsd with an
// IPP Everywhere queue (lpadmin -m everywhere) on the application's printer,
// a PDF printed there with lp, and the stream the application's file device
// gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/PrivateCups.h"
#include "tests/printer-app/AppServer.h"

namespace qn::apptest {
namespace {

namespace fs = std::filesystem;

// A black inch square an inch from the printable area's top left corner of
// an A4 page, as PDF.
bool SquarePdf(const std::string& path, std::string* reason) {
    constexpr double kWidth = 595.28;
    constexpr double kHeight = 841.89;
    const double x = family::kMarginLeftPt + 72;
    const double y = kHeight - family::kMarginTopPt - 72 - 72;
    char page[256];
    std::snprintf(page, sizeof page,
                  "%%!PS\n<< /PageSize [%g %g] >> setpagedevice\n0 setgray %g %g 72 72 "
                  "rectfill\nshowpage\n",
                  kWidth, kHeight, x, y);
    const std::string ps = path + ".ps";
    test::WriteFile(ps, page);
    const test::RunResult gs =
        test::RunProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                          "-sDEVICE=pdfwrite", "-sOutputFile=" + path, ps});
    fs::remove(ps);
    if (gs.nExitStatus != 0) *reason = "gs: " + gs.sErr;
    return gs.nExitStatus == 0;
}

TEST(Driverless, APdfThroughAnEverywhereQueueArrivesAsAHighestA4Stream) {
    for (const std::string& why :
         {AppServer::Unavailable(), cupstest::PrivateCups::Unavailable()}) {
        if (why.empty()) continue;
        if (cupstest::RunningUnderCi()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    // As installed: changes need the administrator, printing does not.
    AppServer app({.bAuthentication = true, .aOptions = {}});
    std::string reason;
    ASSERT_TRUE(app.Start(&reason)) << reason;
    ASSERT_TRUE(app.AddPrinter("qx121", "qx121", &reason)) << reason;

    cupstest::PrivateCups cups;
    ASSERT_TRUE(cups.Prepare());
    // The scheduler's back ends are the test's own; the IPP one joins them.
    fs::create_symlink("/usr/lib/cups/backend/ipp", cups.Dir().Path() / "bin/backend/ipp");
    ASSERT_TRUE(cups.Start(&reason)) << reason;
    const test::RunResult added = cups.Client(
        {"lpadmin", "-p", "QX121", "-E", "-v", app.PrinterUri("qx121"), "-m", "everywhere"});
    ASSERT_EQ(added.nExitStatus, 0) << added.sErr << added.sOut;

    const std::string pdf = (cups.Dir().Path() / "square.pdf").string();
    ASSERT_TRUE(SquarePdf(pdf, &reason)) << reason;
    chmod(pdf.c_str(), 0644);
    const int job = cups.Submit("QX121", pdf,
                                {"-o", "media=iso_a4_210x297mm", "-o", "print-quality=5"}, &reason);
    ASSERT_GT(job, 0) << reason;
    const cupstest::JobState state = cups.WaitForJob(job, 180);
    ASSERT_EQ(state.nState, IPP_JSTATE_COMPLETED)
        << state.sReasons << ": " << state.sMessage << "\n"
        << cups.ErrorLog() << app.Log();

    // The application's file device holds the job's one file.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(app.OutputDir("qx121"))) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string stream = test::ReadFile(files[0]);
    EXPECT_TRUE(cupstest::EndsWithFormFeedAndReset(stream));
    const cupstest::StreamSummary summary = cupstest::DecodeStream(stream, app.Dir());
    ASSERT_EQ(summary.nStatus, 0) << summary.sErr;
    ASSERT_EQ(summary.aSheets.size(), 1u);
    const cupstest::SheetSummary& sheet = summary.aSheets[0];
    EXPECT_EQ(sheet.sPaper, "A4");
    EXPECT_NE(sheet.sResolution.find(std::to_string(cupstest::DpiOf("Highest")) + " dpi"),
              std::string::npos)
        << sheet.sResolution;
    // The square, within a pixel, in black only.
    const int dpi = cupstest::DpiOf("Highest");
    const cupstest::DotScale scale = cupstest::DotScaleOf("Highest");
    const cupstest::InkBox& black = sheet.aBox[3];
    const int want[4] = {dpi * scale.nX, dpi * scale.nY, 2 * dpi * scale.nX, 2 * dpi * scale.nY};
    const int got[4] = {black.x0, black.y0, black.x1, black.y1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::abs(got[i] - want[i]), i % 2 == 0 ? scale.nX : scale.nY)
            << "black dots at [" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
            << "), the square's at [" << want[0] << ", " << want[1] << ", " << want[2] << ", "
            << want[3] << ")";
    }
    EXPECT_EQ(sheet.aDots[0] + sheet.aDots[1] + sheet.aDots[2], 0u);
}

}  // namespace
}  // namespace qn::apptest
