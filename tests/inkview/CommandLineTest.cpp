// The real inkview program on streams made by the project's own encoder: the
// pictures and the summary a user gets, the comparison mode, and the
// offsets and exit statuses of broken streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "StreamMaker.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tools/inkview/InkStream.h"

namespace qn::inkview::test {
namespace {

using qn::test::RunResult;

// GoogleTest builds a new fixture for each test, so m_dir is a separate directory per test and
// names such as job.prn can recur without meeting files of another test.
class InkviewProgram : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return m_dir.File(name); }

    std::string WriteStream(const std::string& name, const Bytes& bytes) {
        const std::string path = Path(name);
        qn::test::WriteFile(path, bytes);
        return path;
    }

    // inkview with `args`, words quoted for the shell by the caller.
    RunResult Inkview(const std::string& args) {
        // The exec makes inkview take the place of the shell, so the exit status is the program's
        // own. The shell still handles what is in `args`, which is how a test can add a
        // redirection such as >/dev/full.
        return qn::test::RunShell("exec " + qn::test::ShellQuote(INKVIEW_BINARY) + " " + args);
    }

    qn::test::TempDir m_dir;
};

JobSpec SmallJob() {
    JobSpec spec;
    spec.wPrintMode = 0x2300;
    spec.nSourceLines = 200;
    spec.nWidth = 64;
    return spec;
}

// Ink 0 is cyan, so C holds its four corner dots and this one of level 2, five in all, while the
// other inks have just their corners. The dot's place is a parameter so that the comparison test
// can make a stream that differs in this dot alone.
Bytes SmallStream(const JobSpec& spec, int dotLine = 10, int dotColumn = 20) {
    DotPage page = BlankPage(spec);
    AddCorners(page);
    page.SetDot(0, dotLine, dotColumn, 2);
    return MakeJob(spec, {page});
}

bool IsPng(const std::string& path) {
    const std::string bytes = qn::test::ReadFile(path);
    // The eight bytes are the PNG signature. Asking for more than eight makes a file that stops
    // right after the signature fail.
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST_F(InkviewProgram, WritesOnePictureperInkAndThePrintWithASummary) {
    const std::string stream = WriteStream("job.prn", SmallStream(SmallJob()));
    const RunResult run = Inkview("'" + stream + "' --out '" + Path("job") + "'");
    ASSERT_EQ(run.nExitStatus, 0) << run.sErr;
    // The names are built from the --out prefix, the page number and the ink or "print", as in
    // job-p1-C.png.
    for (const char* name : {"C", "M", "Y", "K", "print"})
        EXPECT_TRUE(IsPng(Path(std::string("job-p1-") + name + ".png"))) << name;
    EXPECT_NE(run.sOut.find("1 page"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("52 02 02, 600 dpi normal"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("print mode 0x2300, raster method 0"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("A4 (73 01)"), std::string::npos) << run.sOut;
    // Corners of every ink (levels 1, 2, 3 and 3) and the extra cyan dot.
    EXPECT_NE(run.sOut.find("dots C       5 (small 1, medium 2, large 2)"), std::string::npos)
        << run.sOut;
    EXPECT_NE(run.sOut.find("wrote        " + Path("job-p1-print.png")), std::string::npos)
        << run.sOut;
}

TEST_F(InkviewProgram, WritesPortableAnymapsAndJson) {
    const std::string stream = WriteStream("job.prn", SmallStream(SmallJob()));
    const RunResult run =
        Inkview("'" + stream + "' --json --format pnm --images print --out '" + Path("job") + "'");
    ASSERT_EQ(run.nExitStatus, 0) << run.sErr;
    EXPECT_EQ(qn::test::ReadFile(Path("job-p1-print.ppm")).compare(0, 3, "P6\n"), 0);
    // With --images print the ink pictures must be left out, so a file for C that can be opened is
    // a failure.
    EXPECT_FALSE(std::ifstream(Path("job-p1-C.pgm")).good());
    EXPECT_NE(run.sOut.find("\"print_mode\": \"0x2300\""), std::string::npos) << run.sOut;
    // The three levels are the small, medium and large counts: the corners give 1, 1 and 2, and
    // the extra dot of level 2 raises the middle one to 2.
    EXPECT_NE(run.sOut.find("\"C\": {\"dots\": 5, \"levels\": [1, 2, 2]"), std::string::npos)
        << run.sOut;
}

TEST_F(InkviewProgram, SquareAndShrunkPicturesOfADraftPage) {
    JobSpec spec;
    spec.wPrintMode = 0x107;  // four dots across per line down
    spec.nSourceLines = 94;
    spec.nWidth = 16;  // 8 row bytes, 64 dots
    DotPage page = BlankPage(spec);
    // One line drawn four times makes these 4 x 1 dots 4 x 4 pixels, and halving leaves 2 x 2.
    // That is why pixels (0, 0) and (1, 1) are expected black and (2, 0) and (0, 2) white.
    for (int x = 0; x < 4; ++x) page.SetDot(3, 0, x, 1);  // a black square of 4 x 1 dots
    const std::string stream = WriteStream("draft.prn", MakeJob(spec, {page}));
    const RunResult run =
        Inkview("'" + stream + "' --format pnm --images inks --square --shrink 2 -q --out '" +
                Path("d") + "'");
    ASSERT_EQ(run.nExitStatus, 0) << run.sErr;
    // 64 dots x 188 lines (the page end addresses a whole step more),
    // lines drawn four times, halved: 32 x 376 pixels; the
    // square's corner pixel is fully black, the one beside it white.
    const std::string pgm = qn::test::ReadFile(Path("d-p1-K.pgm"));
    // The whole header is compared byte for byte because its length is then used as the start of
    // the pixel data.
    const std::string header = "P5\n32 376\n255\n";
    ASSERT_EQ(pgm.compare(0, header.size(), header), 0) << pgm.substr(0, 16);
    // A P5 picture with maximum 255 has one byte per pixel, 32 to a row here. The cast keeps white
    // at 255 where plain char is signed and would give -1.
    const auto pixel = [&](int x, int y) {
        return static_cast<unsigned char>(
            pgm[header.size() + static_cast<std::size_t>(y * 32 + x)]);
    };
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(1, 1), 0);
    EXPECT_EQ(pixel(2, 0), 255);
    EXPECT_EQ(pixel(0, 2), 255);
}

// Reads the first three fields of a PNM header, which are parted by white space, into a form like
// "P5 64x752". Empty input leaves the defaults and gives " 0x0", so it shows up as a readable
// mismatch.
std::string PnmSize(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    return magic + " " + std::to_string(w) + "x" + std::to_string(h);
}

// By default every picture is true to the page's shape, the whole-page
// overview comes with the print, and the summary names the dots the print
// was drawn with; --dots gives the printer's own grid.
TEST_F(InkviewProgram, PicturesTrueToShapeUnlessTheDotGridIsAskedFor) {
    JobSpec spec;
    spec.wPrintMode = 0x107;  // lines four times as far apart as the dots
    spec.nSourceLines = 94;
    spec.nWidth = 16;  // 64 dots across
    DotPage page = BlankPage(spec);
    for (int x = 0; x < 4; ++x) page.SetDot(3, 0, x, 1);
    const std::string stream = WriteStream("draft.prn", MakeJob(spec, {page}));
    RunResult run = Inkview("'" + stream + "' --format pnm --overview 100 --out '" + Path("t") +
                            "' --dot-sizes 30,40,60");
    ASSERT_EQ(run.nExitStatus, 0) << run.sErr;
    // 188 lines of 1/150 inch are 752 rows of 1/600 inch. The overview is
    // the whole A4 sheet at 100 pixels per inch, the print laid on it at
    // the page setup's margins (71 dots, 11.8 pixels, from the top and the
    // left): the four black dots darken the pixel there, a little.
    EXPECT_EQ(PnmSize(qn::test::ReadFile(Path("t-p1-K.pgm"))), "P5 64x752");
    EXPECT_EQ(PnmSize(qn::test::ReadFile(Path("t-p1-print.ppm"))), "P6 64x752");
    const std::string overview = qn::test::ReadFile(Path("t-p1-overview.ppm"));
    EXPECT_EQ(PnmSize(overview), "P6 826x1169");
    const std::size_t head = overview.size() - 826 * 1169 * 3;
    const auto pixel = [&](int x, int y) {
        return static_cast<unsigned char>(
            overview[head + (static_cast<std::size_t>(y) * 826 + x) * 3]);
    };
    EXPECT_LT(pixel(11, 11), 255);
    EXPECT_EQ(pixel(10, 11), 255);
    EXPECT_EQ(pixel(11, 10), 255);
    EXPECT_EQ(pixel(13, 11), 255);
    EXPECT_NE(run.sOut.find("print model  dots of 60.0 micrometres, 600 dots per inch across, "
                            "lines 169.3 micrometres apart, dots 4 times as tall as wide"),
              std::string::npos)
        << run.sOut;
    EXPECT_NE(run.sOut.find("wrote        " + Path("t-p1-overview.ppm")), std::string::npos);
    // The four black dots cover the top left corner of the print.
    const std::string print = qn::test::ReadFile(Path("t-p1-print.ppm"));
    const std::size_t pixels = print.size() - 64 * 752 * 3;
    EXPECT_EQ(print.substr(pixels + (64 * 2 + 1) * 3, 3), std::string(3, '\0'));
    EXPECT_EQ(print.substr(pixels + (64 * 2 + 40) * 3, 3), std::string(3, '\xff'));

    run = Inkview("'" + stream + "' --format pnm --dots -q --out '" + Path("d") + "'");
    ASSERT_EQ(run.nExitStatus, 0) << run.sErr;
    EXPECT_EQ(PnmSize(qn::test::ReadFile(Path("d-p1-K.pgm"))), "P5 64x188");
    EXPECT_EQ(PnmSize(qn::test::ReadFile(Path("d-p1-print.ppm"))), "P6 64x188");
    EXPECT_FALSE(std::ifstream(Path("d-p1-overview.ppm")).good());

    for (const char* bad : {"--dot-sizes 40,30,60", "--dot-sizes 30,40", "--dot-sizes 0,40,60",
                            "--overview 0", "--overview x", "--shrink 65"}) {
        run = Inkview("'" + stream + "' -q --out '" + Path("x") + "' " + bad);
        EXPECT_EQ(run.nExitStatus, 4) << bad;
        EXPECT_NE(run.sErr.find("Try 'inkview --help'"), std::string::npos) << bad << run.sErr;
    }
}

TEST_F(InkviewProgram, ComparesStreamsPageByPageAndInkByInk) {
    const std::string a = WriteStream("a.prn", SmallStream(SmallJob()));
    const std::string same = WriteStream("same.prn", SmallStream(SmallJob()));
    const std::string moved = WriteStream("moved.prn", SmallStream(SmallJob(), 11, 20));
    RunResult run = Inkview("--compare '" + a + "' '" + same + "'");
    // In comparison mode status 0 means that the streams agree and 1 that they differ, which keeps
    // a difference apart from the statuses 2, 3 and 4 used for errors.
    EXPECT_EQ(run.nExitStatus, 0) << run.sOut << run.sErr;
    EXPECT_NE(run.sOut.find("page 1 C: identical (5 dots)"), std::string::npos) << run.sOut;
    run = Inkview("--diff '" + a + "' '" + moved + "'");
    EXPECT_EQ(run.nExitStatus, 1) << run.sOut << run.sErr;
    EXPECT_NE(run.sOut.find("page 1 C: 2 pixels differ, first at line 10 column 20 (level 2 / 0)"),
              std::string::npos)
        << run.sOut;
    EXPECT_NE(run.sOut.find("page 1 K: identical"), std::string::npos) << run.sOut;

    // A mirror-printed copy prints the same dots once it is read unmirrored;
    // its page setup moves the left margin.
    JobSpec mirrored = SmallJob();
    mirrored.bMirror = true;
    const std::string m = WriteStream("mirrored.prn", SmallStream(mirrored));
    run = Inkview("--compare '" + a + "' '" + m + "'");
    EXPECT_EQ(run.nExitStatus, 1);
    // The dot at column 20 and its mirrored place make two of the four pixels. The top corners,
    // which have unequal levels, make the other two; the bottom pair are both level 3 and look the
    // same when swapped.
    EXPECT_NE(run.sOut.find("page 1 C: 4 pixels differ, first at line 0 column 0"),
              std::string::npos)
        << run.sOut;
    run = Inkview("--compare '" + a + "' '" + m + "' --mirror-b");
    // The status stays 1 although the dots now agree, because a difference in the page setup
    // counts as well.
    EXPECT_EQ(run.nExitStatus, 1);
    EXPECT_NE(
        run.sOut.find("page 1: page setups differ in margins \"S\"\npage 1 C: identical (5 dots)"),
        std::string::npos)
        << run.sOut;
    EXPECT_EQ(run.sOut.find("pixels differ"), std::string::npos) << run.sOut;
}

TEST_F(InkviewProgram, HelpAndBadCommandLines) {
    RunResult run = Inkview("--help");
    EXPECT_EQ(run.nExitStatus, 0);
    EXPECT_NE(run.sOut.find("SYNOPSIS"), std::string::npos);
    EXPECT_NE(run.sOut.find("EXIT STATUS"), std::string::npos);
    // No arguments, an unknown option and a comparison with one stream are usage errors, and all
    // exit with 4 like an input that cannot be read.
    EXPECT_EQ(Inkview("").nExitStatus, 4);
    EXPECT_EQ(Inkview("--bogus x").nExitStatus, 4);
    EXPECT_EQ(Inkview("--compare only-one").nExitStatus, 4);
    run = Inkview("'" + Path("missing.prn") + "'");
    EXPECT_EQ(run.nExitStatus, 4);
    EXPECT_NE(run.sErr.find("cannot read"), std::string::npos) << run.sErr;
    // A directory exists and on some systems can even be opened, so the failure may come with the
    // first read. It must give the same message as a missing file.
    run = Inkview("'" + m_dir.Path().string() + "'");
    EXPECT_EQ(run.nExitStatus, 4);
    EXPECT_NE(run.sErr.find("cannot read"), std::string::npos) << run.sErr;
}

TEST_F(InkviewProgram, AFullDiskIsReported) {
    const std::string stream = WriteStream("job.prn", SmallStream(SmallJob()));
    // On Linux each write to /dev/full fails for lack of space. Buffered output may meet that
    // failure as late as the flush, so the program has to check the stream after writing the
    // summary too.
    const RunResult full = Inkview("'" + stream + "' >/dev/full");
    EXPECT_EQ(full.nExitStatus, 4);
    EXPECT_NE(full.sErr.find("cannot write the summary"), std::string::npos) << full.sErr;
    const RunResult run = Inkview("'" + stream + "' -q --out '" + Path("no/such/dir/x") + "'");
    EXPECT_EQ(run.nExitStatus, 4);
    EXPECT_NE(run.sErr.find("cannot create"), std::string::npos) << run.sErr;
}

// A job cancelled in its second page, as the filter ends one: its stream
// cut between two commands, then a form feed and the printer reset. The
// first page is whole, the second as far as it went; the verdict comes in
// the summary, on standard error and as exit status 5, also when the stream
// comes through a pipe. One byte less, and the cut lies inside a command.
TEST_F(InkviewProgram, ACancelledJobGetsAVerdictOfItsOwn) {
    JobSpec spec = SmallJob();
    const Bytes whole = MakeJob(spec, {BlankPage(spec), BlankPage(spec)});
    DotPage page = BlankPage(spec);
    AddStripes(page);
    const Bytes job = MakeJob(spec, {page, page});
    Job parsed;
    ASSERT_FALSE(ParseStream(job, parsed));
    ASSERT_GE(parsed.aPages[1].aSteps.size(), 3u);
    const std::size_t cut = parsed.aPages[1].aSteps[2].nOffset;  // two steps of page 2 sent
    Bytes cancelled(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(cut));
    cancelled.insert(cancelled.end(), {0x0C, 0x1B, 0x40});
    const std::string stream = WriteStream("cancelled.prn", cancelled);
    const std::string verdict = "cancelled inside page 2: every command whole";

    RunResult run = Inkview("'" + stream + "'");
    EXPECT_EQ(run.nExitStatus, 5) << run.sErr;
    EXPECT_EQ(run.sErr, "inkview: " + stream + ": " + verdict + "\n");
    EXPECT_NE(run.sOut.find(stream + ": 2 pages"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("note         a cancel ended the page after 2 steps"),
              std::string::npos)
        << run.sOut;
    const std::string end = "\n" + stream + ": " + verdict + "\n";
    EXPECT_EQ(run.sOut.compare(run.sOut.size() - end.size(), end.size(), end), 0) << run.sOut;

    run = Inkview("'" + stream + "' --json");
    EXPECT_EQ(run.nExitStatus, 5) << run.sErr;
    EXPECT_NE(run.sOut.find("\"cut\": false"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("\"cut\": true"), std::string::npos) << run.sOut;
    EXPECT_NE(run.sOut.find("\"cancelled_in_page\": 2\n}"), std::string::npos) << run.sOut;

    run = qn::test::RunShell("cat '" + stream + "' | exec " + qn::test::ShellQuote(INKVIEW_BINARY) +
                             " /dev/stdin -q");
    EXPECT_EQ(run.nExitStatus, 5) << run.sErr;

    cancelled.erase(cancelled.end() - 4);  // the cut now ends inside the block before
    const int broken = Inkview("'" + WriteStream("broken.prn", cancelled) + "' -q").nExitStatus;
    EXPECT_TRUE(broken == 2 || broken == 3) << broken;
    // A whole job has no verdict of its own.
    run = Inkview("'" + WriteStream("whole.prn", whole) + "'");
    EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
    EXPECT_EQ(run.sOut.find("cancelled"), std::string::npos) << run.sOut;
}

// Memory stays bounded whatever the page count: the pages are read and
// decoded one at a time.
TEST_F(InkviewProgram, TwoThousandPagesDecodeInBoundedMemory) {
    JobSpec spec = SmallJob();
    spec.nWidth = 4;
    spec.nSourceLines = 4;
    DotPage page = BlankPage(spec);
    AddCorners(page);
    const std::string stream =
        WriteStream("many.prn", MakeJob(spec, std::vector<DotPage>(2000, page)));
    // Freed memory the address sanitizer keeps aside would count as the
    // program's own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string env =
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=4";
    const std::string out = Path("summary");
    // Peak resident memory of inkview run with `args`, in KB; its exit status.
    const auto peakKb = [&](const std::vector<std::string>& args, int* exitStatus) -> long {
        std::vector<char*> argv = {const_cast<char*>(INKVIEW_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            putenv(const_cast<char*>(env.c_str()));
            execv(INKVIEW_BINARY, argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
        *exitStatus = WEXITSTATUS(status);
        return usage.ru_maxrss;
    };
    int status = -1;
    EXPECT_LT(peakKb({stream, "--json"}, &status), 64 * 1024) << "decoding 2000 pages";
    EXPECT_EQ(status, 0);
    EXPECT_NE(qn::test::ReadFile(out).find("\"page_count\": 2000"), std::string::npos);
    EXPECT_LT(peakKb({"--compare", stream, stream}, &status), 64 * 1024) << "comparing them";
    EXPECT_EQ(status, 0);
    EXPECT_NE(qn::test::ReadFile(out).find("page 2000 K: identical"), std::string::npos);
}

// A broken copy of a good stream, the exit status and what the message says.
struct Breakage {
    const char* pszName;
    // Damages the copy in place and sets the text that stderr must contain. The Job is parsed from
    // the undamaged stream, so its offsets fit the copy until the function inserts or removes
    // bytes.
    std::function<void(Bytes&, const Job&, std::string& expect)> fnBreak;
    // Status 3 stands for a stream that ends too early, 2 for one whose bytes are wrong.
    int nStatus;
};

// The reference points into `job`, which must outlive it, and page 1 needs at least one step. The
// first step is the fallback for a page without blocks; the pages used here have dots and do not
// reach it.
const Step& FirstBlockStep(const Job& job) {
    for (const Step& s : job.aPages[0].aSteps)
        if (s.bHasBlock) return s;
    return job.aPages[0].aSteps.front();
}

const Breakage kBreakages[] = {
    {"cut inside the preamble",
     [](Bytes& b, const Job&, std::string& e) {
         b.resize(1000);
         e = "truncated stream";
     },
     3},
    {"cut inside the page setup",
     [](Bytes& b, const Job& j, std::string& e) {
         // Nine bytes keep the first two commands, 5 and 3 bytes long, and the first byte of "I"
         // without its parameter. The error names the start of the command, at +8, not the cut.
         b.resize(j.aPages[0].setup.nOffset + 9);
         e = "truncated stream: \"I\" (bit depth) at offset " +
             std::to_string(j.aPages[0].setup.nOffset + 8);
     },
     3},
    {"cut inside a block",
     [](Bytes& b, const Job& j, std::string& e) {
         b.resize(FirstBlockStep(j).block.nOffset + 40);
         e = "truncated stream: the block at offset " +
             std::to_string(FirstBlockStep(j).block.nOffset);
     },
     3},
    {"cut before the final reset",
     [](Bytes& b, const Job&, std::string& e) {
         // The reset is the last two bytes of the stream, so this removes exactly that command and
         // leaves the pages whole.
         b.resize(b.size() - 2);
         e = "truncated stream: the end-of-job reset";
     },
     3},
    {"cut before the form feed",
     [](Bytes& b, const Job& j, std::string& e) {
         // The page's end offset is where its form feed stands, so the new length and the reported
         // offset are the same number.
         b.resize(j.aPages[0].nEndOffset);
         e = "truncated stream: it ends inside page 1 (no form feed) at offset " +
             std::to_string(j.aPages[0].nEndOffset);
     },
     3},
    {"L count one too large",
     [](Bytes& b, const Job& j, std::string& e) {
         const Block& block = FirstBlockStep(j).block;
         ++b[block.nOffset + 6];
         e = "inside the block at offset " + std::to_string(block.nOffset);
     },
     2},
    {"L count one too small",
     [](Bytes& b, const Job& j, std::string& e) {
         const Block& block = FirstBlockStep(j).block;
         // The data starts 10 bytes into the block. A count one short leaves the last data byte,
         // 0x5A, to be read as a command: with 50 bytes of data it stands at block offset 10 + 50
         // - 1 = 59.
         --b[block.nOffset + 6];
         e = "unknown command byte 0x5A at offset " +
             std::to_string(block.nOffset + 10 + block.nLength - 1);
     },
     2},
    {"unknown command byte",
     [](Bytes& b, const Job& j, std::string& e) {
         const std::size_t at = j.aPages[0].aSteps[1].nOffset;
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 0x99);
         e = "unknown command byte 0x99 at offset " + std::to_string(at) + " of page 1";
     },
     2},
    {"a command between a feed and its block",
     [](Bytes& b, const Job& j, std::string& e) {
         const std::size_t at = FirstBlockStep(j).block.nOffset;
         // The two bytes are a well-formed "I" command, so the parser accepts them and objects to
         // the block itself, which they have pushed two bytes further on.
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), {0x49, 0x31});
         e = "block at offset " + std::to_string(at + 2) +
             " of page 1 without a paper feed before it";
     },
     2},
    {"unknown row code",
     [](Bytes& b, const Job& j, std::string& e) {
         const Block& block = FirstBlockStep(j).block;
         const std::size_t at = block.aRows.back().nOffset;
         b[at] = 0x33;
         e = "unknown row code 0x33 at offset " + std::to_string(at);
     },
     2},
    {"rows of the wrong length",
     [](Bytes& b, const Job& j, std::string& e) {
         const std::size_t at = j.aPages[0].nRowBytesOffset;
         // Raises the low byte of the row length that the setup declares and leaves the rows as
         // they were. The first row with a record of its own is then the first whose decoded
         // length disagrees, so its offset is looked up below.
         ++b[at + 1];
         const Block& block = FirstBlockStep(j).block;
         std::size_t first = 0;
         for (const RowCode& r : block.aRows)
             if (r.bRecord) {
                 first = r.nOffset;
                 break;
             }
         e = "the row record at offset " + std::to_string(first) + " decodes to";
     },
     2},
    {"a feed the layout does not make",
     [](Bytes& b, const Job& j, std::string& e) {
         const std::size_t at = j.aPages[0].aSteps[2].nOffset;
         // The feed is still a valid command, but its amount no longer agrees with the raster
         // method's layout. Index 2 is step 3 in the message, which counts from 1.
         ++b[at + 1];
         e = "step 3 of page 1 (offset " + std::to_string(at) + "): paper feed";
     },
     2},
    {"a pass layout of no raster method",
     [](Bytes& b, const Job& j, std::string& e) {
         // "P" is the 8th command of the setup: 5 + 3 + 2 + 2 + 2 + 3 + 3 bytes in.
         b[j.aPages[0].setup.nOffset + 20 + 2] = 0x02;
         e = "pass layout \"P\" 80 02 5D of page 1 belongs to no raster method (give --method)";
     },
     2},
    {"a byte after the final reset",
     [](Bytes& b, const Job&, std::string& e) {
         b.push_back(0x00);
         // The size is taken after the extra byte is added: a stream of 500 bytes has its reset at
         // 498, and 501 - 3 gives 498.
         e = "1 bytes after the end-of-job reset at offset " + std::to_string(b.size() - 3);
     },
     2},
};

TEST_F(InkviewProgram, TheRasterMethodCanBeGivenWhereTheSetupDoesNotTell) {
    Bytes bytes = SmallStream(SmallJob());
    Job job;
    ASSERT_FALSE(ParseStream(bytes, job));
    const std::size_t pass = job.aPages[0].setup.nOffset + 20;
    // Makes sure that the offset really points at "P" before a parameter is overwritten, so a
    // change in the setup's order fails here and not in some later check.
    ASSERT_EQ(bytes[pass], 0x50);
    bytes[pass + 2] = 0x02;
    const std::string stream = WriteStream("odd.prn", bytes);
    EXPECT_EQ(Inkview("'" + stream + "'").nExitStatus, 2);
    const RunResult run = Inkview("'" + stream + "' --method 0");
    EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
    EXPECT_NE(run.sOut.find("raster method 0 (given on the command line)"), std::string::npos)
        << run.sOut;
    // The wrong layout for the rows is caught at the first step it misplaces.
    EXPECT_EQ(Inkview("'" + stream + "' --method 1").nExitStatus, 2);
}

TEST_F(InkviewProgram, BrokenStreamsAreReportedWithTheirOffsets) {
    const Bytes good = SmallStream(SmallJob());
    Job job;
    ASSERT_FALSE(ParseStream(good, job));
    // Entries of the table index aSteps[1] and aSteps[2] unchecked, so a shorter page has to stop
    // the test here.
    ASSERT_GE(job.aPages[0].aSteps.size(), 3u);
    for (const Breakage& br : kBreakages) {
        SCOPED_TRACE(br.pszName);
        // Each case starts from the good stream again, so damage does not add up and the offsets
        // in `job` hold for all of them.
        Bytes broken = good;
        std::string expect;
        br.fnBreak(broken, job, expect);
        const std::string path = WriteStream("broken.prn", broken);
        const RunResult run = Inkview("'" + path + "'");
        EXPECT_EQ(run.nExitStatus, br.nStatus) << run.sErr;
        EXPECT_NE(run.sErr.find(expect), std::string::npos)
            << "stderr: " << run.sErr << "\nexpected: " << expect;
        // A rejected stream must leave standard output empty, with no part of a summary printed
        // before the error was found.
        EXPECT_TRUE(run.sOut.empty()) << run.sOut;
    }
}

}  // namespace
}  // namespace qn::inkview::test
