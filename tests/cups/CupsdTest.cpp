// Whole jobs as users print them: a private cupsd with a queue per case made
// by lpadmin from the installed PPDs, documents sent with lp (PDF,
// PostScript, a PNG image, plain text), each job written to a file by a test
// back end and decoded with inkview. Also copies, a cancel with `cancel`, a
// damaged PDF, and cupsfilter once per quality.
#include <cups/ppd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "family/FamilyLookups.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/PrivateCups.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModel = "qx105";

Paper PaperOf(const std::string& keyword) {
    return cupstest::PaperOf(kModel, keyword);
}

// The test document's squares, in inches from the printable area's corner.
struct Square {
    double x;
    double y;
    double w;
    double h;
    const char* pszColor;  // PostScript setrgbcolor operands
};
constexpr Square kBlack{1.0, 1.0, 1.0, 1.0, "0 0 0"};
constexpr Square kRed{2.0, 3.0, 1.0, 1.0, "1 0 0"};
constexpr Square kTopMark{0.5, 0.5, 0.5, 0.5, "0 0 0"};     // page 1 of two
constexpr Square kBottomMark{0.5, 5.0, 0.5, 0.5, "0 0 0"};  // page 2 of two

// PostScript pages with the squares placed by the printable area. With a
// picture resolution the page is the printable area itself, cut to whole
// pixels at that resolution (a picture to print at its natural size).
std::string SquaresPostScript(const Paper& paper, const std::vector<std::vector<Square>>& pages,
                              int nPictureDpi = 0) {
    const bool bAreaOnly = nPictureDpi > 0;
    auto wholePixels = [&](double points) {
        return std::floor(points * nPictureDpi / 72) * 72 / nPictureDpi;
    };
    const double left = bAreaOnly ? 0 : paper.aArea[0];
    const double top = bAreaOnly ? wholePixels(paper.aArea[3] - paper.aArea[1]) : paper.aArea[3];
    const double width = bAreaOnly ? wholePixels(paper.aArea[2] - paper.aArea[0]) : paper.fWidth;
    char line[256];
    std::string ps =
        "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages.size()) + "\n%%EndComments\n";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::snprintf(line, sizeof line,
                      "%%%%Page: %zu %zu\n<< /PageSize [%g %g] >> setpagedevice\n", p + 1, p + 1,
                      width, bAreaOnly ? top : paper.fLength);
        ps += line;
        for (const Square& s : pages[p]) {
            std::snprintf(line, sizeof line, "%s setrgbcolor %g %g %g %g rectfill\n", s.pszColor,
                          left + 72 * s.x, top - 72 * (s.y + s.h), 72 * s.w, 72 * s.h);
            ps += line;
        }
        ps += "showpage\n";
    }
    return ps + "%%EOF\n";
}

// The box a square's dots must have, within one raster pixel (nX printer
// dots across, nY down) of the printable-area arithmetic.
::testing::AssertionResult SquareAt(const InkBox& box, const Square& s, const std::string& quality,
                                    int slackPixels = 1) {
    const int dpi = DpiOf(quality);
    const DotScale d = DotScaleOf(quality);
    const int want[4] = {static_cast<int>(std::lround(s.x * dpi)) * d.nX,
                         static_cast<int>(std::lround(s.y * dpi)) * d.nY,
                         static_cast<int>(std::lround((s.x + s.w) * dpi)) * d.nX,
                         static_cast<int>(std::lround((s.y + s.h) * dpi)) * d.nY};
    const int got[4] = {box.x0, box.y0, box.x1, box.y1};
    for (int i = 0; i < 4; ++i) {
        const int slack = slackPixels * (i % 2 == 0 ? d.nX : d.nY);
        if (std::abs(got[i] - want[i]) > slack) {
            return ::testing::AssertionFailure()
                   << "dots at [" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                   << "), the square's dots are [" << want[0] << ", " << want[1] << ", " << want[2]
                   << ", " << want[3] << ") at " << quality;
        }
    }
    return ::testing::AssertionSuccess();
}

class CupsServer : public PrivateCupsTest {
  protected:
    // A document rendered from PostScript by Ghostscript (pdfwrite, png16m...).
    std::string Render(const std::string& name, const std::string& postscript,
                       const std::vector<std::string>& device) {
        const std::string ps = WriteDocument(name + ".ps", postscript);
        const std::string out = (cups_.Dir() / name).string();
        std::vector<std::string> argv = {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER"};
        argv.insert(argv.end(), device.begin(), device.end());
        argv.insert(argv.end(), {"-sOutputFile=" + out, ps});
        const RunResult r = RunCommand(argv);
        if (r.nExitStatus != 0) throw std::runtime_error("gs failed: " + r.sErr);
        chmod(out.c_str(), 0644);
        return out;
    }
    std::string MakePdf(const std::string& name, const std::string& postscript) {
        return Render(name + ".pdf", postscript, {"-sDEVICE=pdfwrite"});
    }

    // A queue of its own for a case.
    std::string Queue(const std::string& name, const std::vector<std::string>& defaults = {}) {
        EXPECT_TRUE(cups_.AddQueue(name, kModel, defaults)) << "lpadmin failed for " << name;
        return name;
    }

    int Submit(const std::string& queue, const std::string& file,
               const std::vector<std::string>& options) {
        std::string error;
        const int job = cups_.Submit(queue, file, options, &error);
        EXPECT_GT(job, 0) << error;
        return job;
    }

    // Waits for a job that must print; its stream decoded.
    StreamSummary Printed(int job, std::string* stream = nullptr) {
        const JobState state = cups_.WaitForJob(job);
        EXPECT_EQ(state.nState, 9) << "job " << job << " ended in state " << state.nState << " ("
                                   << state.sReasons << ": " << state.sMessage << ")";
        const std::string bytes = state.nState == 9 ? cups_.Output(job) : "";
        if (stream != nullptr) *stream = bytes;
        EXPECT_TRUE(EndsWithFormFeedAndReset(bytes)) << "job " << job;
        StreamSummary view = DecodeStream(bytes, cups_.Dir());
        EXPECT_EQ(view.nStatus, 0) << "job " << job << ": " << view.sErr;
        return view;
    }

    // A job of one sheet with the black and the red square; the sheet.
    // The squares lie `fShift` inches from the printable area's corner
    // beyond where the document put them (a bleed around the sheet).
    SheetSummary ExpectSquares(int job, const std::string& quality, double fShiftX = 0,
                               double fShiftY = 0) {
        const StreamSummary view = Printed(job);
        EXPECT_EQ(view.aSheets.size(), 1u) << "job " << job;
        if (view.aSheets.empty()) return {};
        const SheetSummary& sheet = view.aSheets[0];
        auto shifted = [&](Square square) {
            square.x += fShiftX;
            square.y += fShiftY;
            return square;
        };
        EXPECT_TRUE(SquareAt(sheet.aBox[3], shifted(kBlack), quality)) << "black, job " << job;
        EXPECT_TRUE(SquareAt(sheet.aBox[1], shifted(kRed), quality)) << "magenta, job " << job;
        EXPECT_TRUE(SquareAt(sheet.aBox[2], shifted(kRed), quality)) << "yellow, job " << job;
        EXPECT_EQ(sheet.aDots[0], 0u) << "no cyan in black and red, job " << job;
        return sheet;
    }
};

TEST_F(CupsServer, LpinfoListsEveryModel) {
    const RunResult r = cups_.Client({"lpinfo", "-m"});
    ASSERT_EQ(r.nExitStatus, 0) << r.sErr;
    for (const family::Model& model : family::kModels) {
        const std::string line = "quarnel/" + std::string(model.pszDirName) + ".ppd Quarnel " +
                                 model.pszDisplayName + ", rastertoqx";
        EXPECT_NE(r.sOut.find(line), std::string::npos) << line << " missing in\n" << r.sOut;
    }
}

// A PDF with a black and a red square at Draft, Normal and Highest, on A4
// and Letter: the squares land on their dots, in their inks.
TEST_F(CupsServer, PdfSquaresLandOnTheirDots) {
    struct Case {
        const char* pszPaper;
        const char* pszQuality;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"A4", "Draft", {"-o", "media=A4", "-o", "print-quality=3"}},
        {"A4", "Normal", {"-o", "PageSize=A4", "-o", "QnQuality=Normal"}},
        {"A4", "Highest", {"-o", "media=iso_a4_210x297mm", "-o", "print-quality=5"}},
        {"Letter", "Draft", {"-o", "QnQuality=Draft"}},
        {"Letter", "Normal", {"-o", "media=Letter", "-o", "QnQuality=Normal"}},
        {"Letter", "Highest", {"-o", "QnQuality=Highest"}},
    };
    std::vector<int> jobs;
    for (const Case& c : cases) {
        const std::string name = std::string(c.pszPaper) + "-" + c.pszQuality;
        const std::string pdf =
            MakePdf(name, SquaresPostScript(PaperOf(c.pszPaper), {{kBlack, kRed}}));
        jobs.push_back(Submit(Queue("pdf-" + name), pdf, c.options));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.pszPaper) + " " + c.pszQuality);
        const SheetSummary sheet = ExpectSquares(jobs[i], c.pszQuality);
        EXPECT_NE(sheet.sResolution.find(std::to_string(DpiOf(c.pszQuality)) + " dpi"),
                  std::string::npos)
            << sheet.sResolution;
        EXPECT_EQ(sheet.sPaper, c.pszPaper);
    }
}

// The same page as PostScript, as a PNG picture of the printable area, and
// a text file.
TEST_F(CupsServer, PostScriptPictureAndTextPrint) {
    const Paper a4 = PaperOf("A4");
    const std::string ps = WriteDocument("page.ps", SquaresPostScript(a4, {{kBlack, kRed}}));
    const std::string png = Render("page.png", SquaresPostScript(a4, {{kBlack, kRed}}, 150),
                                   {"-sDEVICE=png16m", "-r150"});
    const std::string text = WriteDocument("page.txt", "Quarnel QX\nA plain text page.\n");
    const int psJob = Submit(Queue("ps"), ps, {"-o", "media=A4", "-o", "QnQuality=Normal"});
    const int pngJob = Submit(
        Queue("png"), png,
        {"-o", "media=A4", "-o", "QnQuality=Draft", "-o", "ppi=150", "-o", "position=top-left"});
    const int textJob = Submit(Queue("text"), text, {"-o", "media=A4", "-o", "QnQuality=Draft"});

    ExpectSquares(psJob, "Normal");
    ExpectSquares(pngJob, "Draft");

    // Black text in the top left corner of the printable area, black ink only.
    const StreamSummary textView = Printed(textJob);
    ASSERT_EQ(textView.aSheets.size(), 1u);
    const SheetSummary& sheet = textView.aSheets[0];
    EXPECT_GT(sheet.aDots[3], 1000u);
    EXPECT_EQ(sheet.aDots[0] + sheet.aDots[1] + sheet.aDots[2], 0u);
    EXPECT_LT(sheet.aBox[3].x0, 150 * 4);
    EXPECT_LT(sheet.aBox[3].y0, 150);
    EXPECT_LT(sheet.aBox[3].y1, 3 * 150);
}

// print-color-mode, media against the queue's default, a borderless paper
// and an envelope.
TEST_F(CupsServer, ColourModeAndPapers) {
    const Paper a4 = PaperOf("A4");
    const std::string a4Pdf = MakePdf("a4", SquaresPostScript(a4, {{kBlack, kRed}}));
    const std::string letterPdf =
        MakePdf("letter", SquaresPostScript(PaperOf("Letter"), {{kBlack, kRed}}));
    const std::string bleedPdf =
        MakePdf("bleed", SquaresPostScript(PaperOf("A4.Borderless"), {{kBlack, kRed}}));
    const std::string envelopePdf =
        MakePdf("env10", SquaresPostScript(PaperOf("Env10"), {{kBlack, kRed}}));
    const int mono =
        Submit(Queue("mono"), a4Pdf,
               {"-o", "media=A4", "-o", "QnQuality=Draft", "-o", "print-color-mode=monochrome"});
    const int letter = Submit(Queue("letter", {"PageSize=A4", "QnQuality=Draft"}), letterPdf,
                              {"-o", "media=Letter"});
    const int bleed =
        Submit(Queue("bleed"), bleedPdf, {"-o", "PageSize=A4.Borderless", "-o", "QnQuality=Draft"});
    const int envelope =
        Submit(Queue("envelope"), envelopePdf, {"-o", "PageSize=Env10", "-o", "QnQuality=Fast"});

    const StreamSummary monoView = Printed(mono);
    ASSERT_EQ(monoView.aSheets.size(), 1u);
    const SheetSummary& m = monoView.aSheets[0];
    EXPECT_EQ(m.aDots[0] + m.aDots[1] + m.aDots[2], 0u) << "no C, M or Y dots in mono";
    EXPECT_GT(m.aDots[3], 0u);
    const Square both{kBlack.x, kBlack.y, kRed.x + kRed.w - kBlack.x, kRed.y + kRed.h - kBlack.y,
                      ""};
    EXPECT_TRUE(SquareAt(m.aBox[3], both, "Draft")) << "both squares in black";

    const StreamSummary letterView = Printed(letter);
    ASSERT_EQ(letterView.aSheets.size(), 1u);
    EXPECT_EQ(letterView.aSheets[0].sPaper, "Letter");
    EXPECT_TRUE(SquareAt(letterView.aSheets[0].aBox[3], kBlack, "Draft"));

    // A borderless sheet is the standard one; the bleed lies evenly around it.
    const family::Paper* borderless = family::FindOfferedPaper("QnA4_B");
    const Paper a4Sheet = PaperOf("A4.Borderless");
    const double bleedX =
        (family::PrintableWidthDots(*borderless) / 600.0 - a4Sheet.fWidth / 72) / 2;
    const double bleedY =
        (family::PrintableHeightDots(*borderless) / 600.0 - a4Sheet.fLength / 72) / 2;
    EXPECT_EQ(ExpectSquares(bleed, "Draft", bleedX, bleedY).sPaper, "A4");
    ExpectSquares(envelope, "Fast");
}

// lp -n 3, collated and not: every page once per copy, in the right order.
TEST_F(CupsServer, CopiesCollatedAndUncollated) {
    const std::string pdf =
        MakePdf("two", SquaresPostScript(PaperOf("A6"), {{kTopMark}, {kBottomMark}}));
    const std::string queue = Queue("copies", {"PageSize=A6", "QnQuality=Draft"});
    const struct {
        std::vector<std::string> options;
        std::vector<int> aPages;
    } cases[] = {
        {{"-n", "1"}, {1, 2}},
        {{"-n", "3"}, {1, 1, 1, 2, 2, 2}},
        {{"-n", "3", "-o", "collate=false"}, {1, 1, 1, 2, 2, 2}},
        {{"-n", "3", "-o", "collate=true"}, {1, 2, 1, 2, 1, 2}},
    };
    std::vector<int> jobs;
    for (const auto& c : cases) jobs.push_back(Submit(queue, pdf, c.options));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(cases[i].options.back());
        const StreamSummary view = Printed(jobs[i]);
        std::vector<int> pages;
        for (const SheetSummary& sheet : view.aSheets) {
            pages.push_back(sheet.aBox[3].y0 < 150 ? 1 : 2);
        }
        EXPECT_EQ(pages, cases[i].aPages);
    }
}

// More copies than the printer makes itself (99): the queue takes any count
// up to its limit (9999), and every copy prints, uncollated and collated.
TEST_F(CupsServer, EveryCopyCountTheQueueTakesPrints) {
    const std::string pdf =
        MakePdf("two", SquaresPostScript(PaperOf("A6"), {{kTopMark}, {kBottomMark}}));
    const std::string queue = Queue("many", {"PageSize=A6", "QnQuality=Draft"});
    const int uncollated = Submit(queue, pdf, {"-n", "100"});
    const int collated = Submit(queue, pdf, {"-n", "100", "-o", "collate=true"});
    for (const auto& [job, isCollated] : {std::pair{uncollated, false}, {collated, true}}) {
        SCOPED_TRACE(isCollated ? "collated" : "uncollated");
        const StreamSummary view = Printed(job);
        ASSERT_EQ(view.aSheets.size(), 200u);
        for (std::size_t i = 0; i < view.aSheets.size(); ++i) {
            const int page = view.aSheets[i].aBox[3].y0 < 150 ? 1 : 2;
            const int want = isCollated ? 1 + static_cast<int>(i % 2) : (i < 100 ? 1 : 2);
            ASSERT_EQ(page, want) << "sheet " << i + 1;
        }
    }
}

// A job the filter refuses: its ERROR line is what the queue shows
// (lpstat -p), not the renderer's last progress line.
TEST_F(CupsServer, TheFiltersReasonIsTheQueuesStateMessage) {
    std::string ppd = ReadFile(PpdPath(kModel));
    const std::string from = "\"RResolution=Draft\"";
    ASSERT_NE(ppd.find(from), std::string::npos);
    ppd.replace(ppd.find(from), from.size(), "\"RResolution=Turbo\"");
    const std::string edited = WriteDocument("edited.ppd", ppd);
    ASSERT_TRUE(cups_.AddQueueWithPpd("refused", edited));
    const std::string pdf =
        MakePdf("page", SquaresPostScript(PaperOf("A4"), {{kBlack, kRed}, {kBlack}, {kRed}}));
    const int job = Submit("refused", pdf, {"-o", "QnQuality=Draft"});
    const JobState state = cups_.WaitForJob(job);
    EXPECT_NE(state.nState, 9);
    const std::string reason =
        "The printer's PPD file sets RResolution=Turbo, which the printer does not know.";
    EXPECT_EQ(state.sMessage, reason);
    const RunResult lpstat = cups_.Client({"lpstat", "-p", "refused"});
    EXPECT_NE(lpstat.sOut.find(reason), std::string::npos) << lpstat.sOut;
}

// `cancel` in mid-page: the job ends cancelled, its output ends with a form
// feed and the printer reset (or is empty), no process of the job stays and
// no file of the filter is left in the spooler's temporary directory.
TEST_F(CupsServer, CancelInMidPageEndsTheJobCleanly) {
    const Paper a4 = PaperOf("A4");
    const std::vector<Square> full = {{0.2, 0.2, 7.5, 10.5, "0.2 0.5 0.9"}};
    const std::string pdf = MakePdf("long", SquaresPostScript(a4, {full, full, full, full}));
    const int job = Submit(Queue("cancel"), pdf, {"-o", "media=A4", "-o", "QnQuality=Highest"});
    // Wait until the printer has had some of the first sheet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ignored;
    while (fs::file_size(cups_.PartialOutputPath(job), ignored) < 100000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the job never printed\n"
                                                              << cups_.ErrorLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const RunResult cancel = cups_.Client({"cancel", std::to_string(job)});
    EXPECT_EQ(cancel.nExitStatus, 0) << cancel.sErr;
    const JobState state = cups_.WaitForJob(job);
    EXPECT_EQ(state.nState, 7) << "the job should be cancelled: " << state.sReasons;
    const std::string out = cups_.Output(job);
    EXPECT_TRUE(out.empty() || EndsWithFormFeedAndReset(out)) << out.size() << " bytes";
    for (int wait = 0; wait < 100 && !cups_.JobProcesses().empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(cups_.JobProcesses().empty()) << "a process of the job is still running";
    for (const auto& entry : fs::directory_iterator(cups_.TempDir())) {
        EXPECT_EQ(entry.path().filename().string().rfind("rastertoqx-", 0), std::string::npos)
            << entry.path() << " was left behind";
    }
}

// A truncated PDF: the job stops with an ERROR line that says what
// happened, nothing is printed, and the scheduler prints the next job.
TEST_F(CupsServer, DamagedPdfStopsAndTheNextJobPrints) {
    const Paper a4 = PaperOf("A4");
    const std::string whole = MakePdf("whole", SquaresPostScript(a4, {{kBlack, kRed}}));
    const std::string pdf = ReadFile(whole);
    const std::string cut = WriteDocument("cut.pdf", pdf.substr(0, pdf.size() / 3));
    const std::string queue = Queue("damaged", {"PageSize=A4", "QnQuality=Draft"});
    const int bad = Submit(queue, cut, {});
    const JobState state = cups_.WaitForJob(bad);
    EXPECT_NE(state.nState, 9) << "a damaged document must not complete";
    EXPECT_TRUE(state.Finished() || state.nState == 6) << state.nState;
    // The reason a filter gave, not only the scheduler's "filter failed"
    // (which ends up as the job's state message).
    const std::vector<std::string> errors = cups_.ErrorLines(bad);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("filter errors") == std::string::npos;
    })) << cups_.ErrorLog();
    std::error_code ignored;
    EXPECT_EQ(
        fs::file_size(cups_.OutputPath(bad), ignored) == 0 || !fs::exists(cups_.OutputPath(bad)),
        true)
        << "nothing may be printed";
    ASSERT_TRUE(cups_.SchedulerRunning());
    const StreamSummary next = Printed(Submit(queue, whole, {}));
    ASSERT_EQ(next.aSheets.size(), 1u);
    EXPECT_TRUE(SquareAt(next.aSheets[0].aBox[3], kBlack, "Draft"));
}

// cupsfilter, the quick path through the same filters: once per quality.
TEST(Cupsfilter, EveryQualityPrints) {
    if (access("/usr/sbin/cupsfilter", X_OK) != 0) {
        if (RunningUnderCi()) FAIL() << "cupsfilter is missing (package cups)";
        GTEST_SKIP() << "cupsfilter is missing (package cups)";
    }
    PrivateCups setup;  // only its configuration: the filter directory
    ASSERT_TRUE(setup.Prepare());
    const Paper a6 = PaperOf("A6");
    const std::string ps = (setup.Dir() / "page.ps").string();
    WriteFile(ps, SquaresPostScript(a6, {{kBlack}}));
    const std::string pdf = (setup.Dir() / "page.pdf").string();
    ASSERT_EQ(RunCommand({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite",
                          "-sOutputFile=" + pdf, ps})
                  .nExitStatus,
              0);
    for (const char* quality : {"Draft", "Fast", "Normal", "Fine", "Photo", "Highest"}) {
        SCOPED_TRACE(quality);
        const RunResult r = RunCommand(
            {"cupsfilter", "-c", setup.FilesConf(), "-p", PpdPath(kModel), "-e", "-m", "printer/qx",
             "-o", "PageSize=A6", "-o", std::string("QnQuality=") + quality, pdf});
        ASSERT_EQ(r.nExitStatus, 0) << r.sErr;
        EXPECT_TRUE(EndsWithFormFeedAndReset(r.sOut));
        const StreamSummary view = DecodeStream(r.sOut, setup.Dir());
        ASSERT_EQ(view.nStatus, 0) << view.sErr;
        ASSERT_EQ(view.aSheets.size(), 1u);
        EXPECT_NE(view.aSheets[0].sResolution.find(std::to_string(DpiOf(quality)) + " dpi"),
                  std::string::npos);
        EXPECT_TRUE(SquareAt(view.aSheets[0].aBox[3], kBlack, quality));
    }
}

}  // namespace
}  // namespace qn::cupstest
