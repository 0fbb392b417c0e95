// inkconfig as a user runs it: the program under a per-model name, the model
// files of the installed tree, standard output, standard error, exit status
// and the resource file afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PrinterRoot.h"
#include "family/FamilyLookups.h"
#include "tests/settings/TestFiles.h"
#include "tests/settings/UsageText.h"
#include "tests/support/RunProgram.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

using test::RunProgram;
using test::RunResult;

// Runs the program with a file-size limit of 0: every write to a file fails
// (EFBIG, the signal ignored), as on a full disk. Pipes are not affected.
RunResult RunWithoutDiskSpace(const std::vector<std::string>& args) {
    // The limit and the ignored signal both survive exec, so the shell sets them and then replaces
    // itself with the program. The status and signal that come back are therefore the program's
    // own, not the shell's.
    std::vector<std::string> shell = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"",
                                      "sh"};
    // The word "sh" before these becomes $0 of the script, so the arguments start at $1 and "$@"
    // passes each one on unsplit, spaces included.
    shell.insert(shell.end(), args.begin(), args.end());
    return RunProgram(shell);
}

// Starts every command line at the same moment: each child waits at a
// barrier (a pipe that only the parent's close ends) before it execs, so the
// programs race each other from their first instruction. Their output goes
// to files of `dir`.
std::vector<RunResult> RunAtOnce(const std::vector<std::vector<std::string>>& commands,
                                 const test::TempDir& dir) {
    int barrier[2];
    if (pipe(barrier) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string out = dir.File("out" + std::to_string(i));
        const std::string err = dir.File("err" + std::to_string(i));
        const pid_t pid = fork();
        if (pid == 0) {
            // A read on the pipe sees its end only when every copy of the write end is closed. A
            // child that kept its own copy would wait for itself for ever.
            close(barrier[1]);
            char byte;
            // Nothing is ever written to the barrier: read returns 0 at the end of the pipe and
            // the loop ends. Only a read interrupted by a signal is repeated.
            while (read(barrier[0], &byte, 1) < 0 && errno == EINTR) {
            }
            // Files instead of pipes let the parent wait for the children one after the other
            // without draining their output; a full pipe could block a child.
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, 1);
            dup2(errFd, 2);
            std::vector<char*> argv;
            // The pointers lead into the child's own copy of the command strings, which lasts
            // until execv replaces the process. execv searches no PATH, so the first word of a
            // command has to be a path.
            for (const std::string& arg : commands[i]) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails, which then shows up as status 127. _exit skips the
            // exit handlers and stdio buffers copied from the test process, which would otherwise
            // run or be printed twice.
            _exit(127);
        }
        pids.push_back(pid);
    }
    close(barrier[0]);
    close(barrier[1]);  // every child goes now
    std::vector<RunResult> results(commands.size());
    // Waiting for each pid in starting order keeps results[i] with commands[i], whichever program
    // ends first. The output files are read after the wait, when the program has finished writing
    // them.
    for (std::size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        waitpid(pids[i], &status, 0);
        if (WIFEXITED(status)) results[i].nExitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) results[i].nSignal = WTERMSIG(status);
        results[i].sOut = test::ReadFile(dir.File("out" + std::to_string(i)));
        results[i].sErr = test::ReadFile(dir.File("err" + std::to_string(i)));
    }
    return results;
}

// The suffix follows the directory name without a dot: "qx121" and "rc" give
// <root>/qx121/inf/qnqx121rc.
std::string ModelFile(const std::string& dir, const std::string& suffix) {
    return std::string(kPrinterRoot) + "/" + dir + "/inf/qn" + dir + suffix;
}

// The default resource file of a model with the given header.
std::string DefaultRc(const std::string& header) {
    // Only the first line, the header, is exchanged: substr starts at the first line break and
    // keeps it. DefaultRc("QX133") is thus "[QX133]" followed by the same settings as for the
    // QX121.
    std::string content = test::kDefaultRcQx121;
    return "[" + header + "]" + content.substr(content.find('\n'));
}

// Changes the first occurrence only. A text that does not contain `from` fails the test and comes
// back unchanged, so an outdated pattern cannot pass for an expected result.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Saves a model's installed resource and function-list files and puts them
// back (contents and mode) when the test ends, whatever it did to them.
class SavedModelFiles {
  public:
    // The body uses dir_ because the parameter has been moved from by then. Contents and modes are
    // read here, so the object must exist before a test writes to any of these files.
    explicit SavedModelFiles(std::string dir) : dir_(std::move(dir)) {
        for (const char* suffix : {"rc", "func"}) {
            const std::string path = ModelFile(dir_, suffix);
            saved_.push_back({path, test::ReadFile(path), test::FileMode(path)});
        }
    }
    // A test may leave a directory with files at one of these paths, hence remove_all; the
    // error_code overload keeps a failed removal from throwing out of a destructor. The mode is
    // set last because a newly created file does not get the saved one by itself.
    ~SavedModelFiles() {
        std::error_code ignored;
        fs::remove_all(ModelFile(dir_, "rc.old"), ignored);
        fs::remove_all(ModelFile(dir_, "rc.new"), ignored);
        for (const Saved& file : saved_) {
            fs::remove_all(file.path, ignored);
            test::WriteFile(file.path, file.content);
            chmod(file.path.c_str(), file.mode);
        }
    }
    // A copy would restore the same files a second time, at the end of its own lifetime.
    SavedModelFiles(const SavedModelFiles&) = delete;
    SavedModelFiles& operator=(const SavedModelFiles&) = delete;

  private:
    struct Saved {
        std::string path;
        std::string content;
        unsigned mode;
    };
    std::string dir_;
    std::vector<Saved> saved_;
};

// googletest builds a new fixture for each test, so the members save the three models' files
// before the test body runs and put them back after it. The tests write to the installed tree
// itself: two of them running at once would change each other's files. A test that writes to a
// further model's files needs another SavedModelFiles member here.
class InkConfigTest : public ::testing::Test {
  protected:
    // A link named like an installed per-model program, in a private directory.
    std::string Program(const std::string& name) {
        // All links lead to the same binary, so the name alone selects the model. create_symlink
        // throws if the link exists: call this once per name in a test and use tmp.File(name)
        // afterwards.
        const std::string link = tmp.File(name);
        fs::create_symlink(QN_INKCONFIG, link);
        return link;
    }

    test::TempDir tmp;
    SavedModelFiles qx110{"qx110"};
    SavedModelFiles qx121{"qx121"};
    SavedModelFiles qx133{"qx133"};
    const std::string rc110 = ModelFile("qx110", "rc");
    const std::string rc121 = ModelFile("qx121", "rc");
    const std::string rc133 = ModelFile("qx133", "rc");
    const std::string func133 = ModelFile("qx133", "func");
};

TEST_F(InkConfigTest, ProgramNameWithoutModelPrintsNoPrinter) {
    // No model in the name, a model in capitals (the match is case-sensitive) and a number without
    // a model. The message goes to standard output, and the valid option after the name makes no
    // difference.
    for (const char* name : {"inkconfig", "inkconfigQX121", "inkconfigqx99"}) {
        SCOPED_TRACE(name);
        const RunResult r = RunProgram({Program(name), "-reso", "Fine"});
        EXPECT_EQ(r.sOut, "No printer!\n");
        EXPECT_EQ(r.sErr, "");
        EXPECT_EQ(r.nExitStatus, 1);
    }
}

TEST_F(InkConfigTest, UsageTextOfQx110AndQx121) {
    // Writing the files first fixes the header the usage text shows, whatever is installed. The
    // head carries both the directory name and the display name from the header.
    test::WriteFile(rc110, DefaultRc("QX110"));
    test::WriteFile(rc121, DefaultRc("QX121"));
    const std::string p110 = Program("inkconfigqx110");
    const RunResult r110 = RunProgram({p110});
    EXPECT_EQ(r110.sOut,
              test::UsageHead(kPrinterRoot, "qx110", "QX110", p110) + test::UsageOptions(false));
    EXPECT_EQ(r110.sErr, "");
    EXPECT_EQ(r110.nExitStatus, 0);

    const std::string p121 = Program("inkconfigqx121");
    const RunResult r121 = RunProgram({p121});
    EXPECT_EQ(r121.sOut,
              test::UsageHead(kPrinterRoot, "qx121", "QX121", p121) + test::UsageOptions(true));
    EXPECT_EQ(r121.sErr, "");
    EXPECT_EQ(r121.nExitStatus, 0);
}

TEST_F(InkConfigTest, FirstModelOfTheTableWinsInTheProgramName) {
    test::WriteFile(rc110, DefaultRc("QX110"));
    // qx133 stands first in the name, yet qx110 is expected: the position within the name does not
    // decide.
    const std::string program = Program("inkconfigqx133qx110");
    const RunResult r = RunProgram({program});
    EXPECT_EQ(r.sOut,
              test::UsageHead(kPrinterRoot, "qx110", "QX110", program) + test::UsageOptions(false));
    EXPECT_EQ(r.nExitStatus, 0);
}

TEST_F(InkConfigTest, HeaderThatIsNoDisplayNameNamesThePaths) {
    // The header contains a display name but is not equal to one. It then stands for the directory
    // in the head as well, while the options remain those of the qx133, without the extra ones of
    // the qx121.
    test::WriteFile(rc133, DefaultRc("MyQX121"));
    const std::string program = Program("inkconfigqx133");
    const RunResult r = RunProgram({program});
    EXPECT_EQ(r.sOut, test::UsageHead(kPrinterRoot, "MyQX121", "MyQX121", program) +
                          test::UsageOptions(false));
    EXPECT_EQ(r.nExitStatus, 0);
}

TEST_F(InkConfigTest, EveryInstalledProgramPrintsItsUsage) {
    for (const family::Model& model : family::kModels) {
        const std::string dir = model.pszDirName;
        const std::string display = model.pszDisplayName;
        SCOPED_TRACE(dir);
        const std::string program = std::string(QN_STAGE_BIN) + "/inkconfig" + dir;
        if (dir == "qx110" || dir == "qx121" || dir == "qx133") {
            test::WriteFile(ModelFile(dir, "rc"), DefaultRc(display));
        }
        EXPECT_EQ(test::ReadFile(ModelFile(dir, "paperinf")),
                  test::ReadFile(std::string(QN_BINARY_DIR) + "/data/paperinf"));
        const RunResult r = RunProgram({program});
        EXPECT_EQ(r.sOut, test::UsageHead(kPrinterRoot, dir, display, program) +
                              test::UsageOptions(family::OffersPaperSource(dir)));
        EXPECT_EQ(r.sErr, "");
        EXPECT_EQ(r.nExitStatus, 0);
    }
}

TEST_F(InkConfigTest, SuccessfulRewrite) {
    test::WriteFile(rc121, DefaultRc("QX121"));
    // 0600 differs from the installed 0644, so a replacement file created with a default mode
    // would be noticed.
    ASSERT_EQ(chmod(rc121.c_str(), 0600), 0);
    const RunResult r = RunProgram({Program("inkconfigqx121"), "-reso", "Fine"});
    EXPECT_EQ(r.sOut, "");
    EXPECT_EQ(r.sErr, "");
    EXPECT_EQ(r.nExitStatus, 0);
    // One option changes two lines: the number in Resolution and the name in RResolution.
    EXPECT_EQ(test::ReadFile(rc121),
              Replaced(DefaultRc("QX121"), "Resolution=300\nRResolution=Fast\n",
                       "Resolution=600\nRResolution=Fine\n"));
    EXPECT_EQ(test::FileMode(rc121), 0600u);  // the mode of the file it replaced
    EXPECT_FALSE(test::FileExists(rc121 + ".old"));
}

TEST_F(InkConfigTest, InstalledResourceFileIsWritableByItsOwnerOnlyAndStaysSo) {
    // Nothing is written before this check, so it sees the mode left by the installation. After
    // other tests it holds only because SavedModelFiles restores the mode too.
    EXPECT_EQ(test::FileMode(rc121), 0644u);
    const RunResult r = RunProgram({Program("inkconfigqx121"), "-md", "Glossy"});
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(test::FileMode(rc121), 0644u);
}

// Runs that change different settings of one model at the same moment take
// turns: each that ends with 0 has its setting in the file, none fails
// because another runs, and a listing beside them always finds the file.
TEST_F(InkConfigTest, RunsSideBySideTakeTurns) {
    const std::string program = Program("inkconfigqx121");
    const std::string listing =
        test::UsageHead(kPrinterRoot, "qx121", "QX121", program) + test::UsageOptions(true);
    // The two changes touch different lines, so either order ends in this same text. If both
    // programs read the file before either wrote it, one of the changes would be missing.
    const std::string expected =
        Replaced(Replaced(DefaultRc("QX121"), "Resolution=300\nRResolution=Fast\n",
                          "Resolution=600\nRResolution=Fine\n"),
                 "Media=Plain\n", "Media=Glossy\n");
    // A race shows only now and then, hence the many rounds; three failed ones are enough to
    // report it.
    constexpr int kRounds = 100;
    int failedRounds = 0;
    for (int round = 0; round < kRounds && failedRounds < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from the defaults. Otherwise the settings of the round before would
        // still be there and hide a lost change.
        test::WriteFile(rc121, DefaultRc("QX121"));
        const std::vector<RunResult> runs =
            RunAtOnce({{program, "-reso", "Fine"}, {program, "-md", "Glossy"}, {program}}, tmp);
        // RunAtOnce returns an empty vector when it gets no pipe, and runs[2] is read below.
        ASSERT_EQ(runs.size(), 3u);
        bool ok = true;
        for (const RunResult& run : runs) {
            EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
            EXPECT_EQ(run.sErr, "");
            ok = ok && run.nExitStatus == 0 && run.sErr.empty();
        }
        EXPECT_EQ(runs[2].sOut, listing);
        const std::string content = test::ReadFile(rc121);
        EXPECT_EQ(content, expected);
        EXPECT_FALSE(test::FileExists(rc121 + ".old"));
        if (!ok || content != expected || runs[2].sOut != listing) ++failedRounds;
    }
}

// A job reads the resource file without asking anyone: while the settings
// change, every open finds a whole file, the old settings or the new ones.
TEST_F(InkConfigTest, ReaderDuringChangesAlwaysFindsAWholeFile) {
    const std::string program = Program("inkconfigqx121");
    const std::string plain = DefaultRc("QX121");
    const std::string glossy = Replaced(plain, "Media=Plain\n", "Media=Glossy\n");
    test::WriteFile(rc121, plain);
    std::atomic<bool> stop{false};
    // Only the reader thread touches these counters until join, so they need not be atomic; the
    // test reads them afterwards.
    int nReads = 0, nMissing = 0, nPartial = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            // The file is opened anew on every pass, so a moment without a file under this name
            // counts as missing, and a cut or mixed text counts as partial.
            std::ifstream file(rc121, std::ios::binary);
            if (!file) {
                ++nMissing;
                continue;
            }
            const std::string content{std::istreambuf_iterator<char>(file), {}};
            ++nReads;
            if (content != plain && content != glossy) ++nPartial;
        }
    });
    for (int round = 0; round < 40; ++round) {
        const RunResult r = RunProgram({program, "-md", round % 2 == 0 ? "Glossy" : "Plain"});
        // This must not become an ASSERT: returning from the test here would destroy a thread that
        // has not been joined, which ends the whole test program.
        EXPECT_EQ(r.nExitStatus, 0) << r.sErr;
    }
    stop = true;
    reader.join();
    // Without a single read the two zero counts below would prove nothing.
    EXPECT_GT(nReads, 0);
    EXPECT_EQ(nMissing, 0);
    EXPECT_EQ(nPartial, 0);
    // Even rounds set Glossy and odd ones Plain. The last round is number 39, so the file ends as
    // it began.
    EXPECT_EQ(test::ReadFile(rc121), plain);
    EXPECT_FALSE(test::FileExists(rc121 + ".old"));
    EXPECT_FALSE(test::FileExists(rc121 + ".new"));
}

// A lock held by someone else too long: a change gives up with a message and
// leaves the file as it was; readers do not wait for each other.
TEST_F(InkConfigTest, LockHeldTooLongEndsTheChangeWithAMessage) {
    const std::string before = DefaultRc("QX121");
    test::WriteFile(rc121, before);
    const std::string lockPath = rc121 + ".lock";
    // The lock is taken on a file of its own beside the resource file. O_CLOEXEC keeps the
    // descriptor out of the programs started below, so the lock belongs to this process alone.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // A shared lock is enough to tell the two kinds of run apart: the listing gets past it, while
    // the change needs the file to itself and gives up.
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    const std::string program = Program("inkconfigqx121");
    const RunResult listing = RunProgram({program});
    EXPECT_EQ(listing.nExitStatus, 0);
    EXPECT_EQ(listing.sErr, "");

    const RunResult change = RunProgram({program, "-reso", "Fine"});
    close(fd);
    EXPECT_EQ(change.sOut, "");
    EXPECT_EQ(change.sErr, "Error: " + rc121 +
                               " :resource file locked by another inkconfig for 5 seconds, "
                               "nothing changed !!\n");
    EXPECT_EQ(change.nExitStatus, 1);
    EXPECT_EQ(test::ReadFile(rc121), before);
    EXPECT_FALSE(test::FileExists(rc121 + ".old"));
}

TEST_F(InkConfigTest, RewritesOfSeveralPairs) {
    // Each pair of texts is the only difference allowed in the file. Setting Fast again leaves it
    // as it was, the second of two -md options wins, "5x" counts as 5, and "-50" after an option
    // is taken as its value although it starts with a dash.
    const struct {
        std::vector<std::string> args;
        std::string from;
        std::string to;
    } cases[] = {
        {{"-reso", "Draft"},
         "Resolution=300\nRResolution=Fast\n",
         "Resolution=150\nRResolution=Draft\n"},
        {{"-reso", "Fast"}, "Resolution=300\n", "Resolution=300\n"},
        {{"-feed", "Tray1"}, "PaperSource=AUTO\n", "PaperSource=Tray1\n"},
        {{"-md", "Plain", "-md", "Glossy"}, "Media=Plain\n", "Media=Glossy\n"},
        {{"-copy", "99"}, "Copies=1\n", "Copies=99\n"},
        {{"-copy", "5x"}, "Copies=1\n", "Copies=5\n"},
        {{"-brit", "-50", "-blue", "50"},
         "Brightness=0\nContrast=0\nRedKey=0\nGreenKey=0\nBlueKey=0\n",
         "Brightness=-50\nContrast=0\nRedKey=0\nGreenKey=0\nBlueKey=50\n"},
        {{"-pt", "QnA4_B", "-mirro", "ON"},
         "MirrorPrint=OFF\nPaperType=Letter\n",
         "MirrorPrint=ON\nPaperType=QnA4_B\n"},
    };
    const std::string program = Program("inkconfigqx121");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        test::WriteFile(rc121, DefaultRc("QX121"));
        std::vector<std::string> args = {program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.sErr, "");
        EXPECT_EQ(r.nExitStatus, 0);
        EXPECT_EQ(test::ReadFile(rc121), Replaced(DefaultRc("QX121"), c.from, c.to));
    }
}

TEST_F(InkConfigTest, FailingCommandLinesLeaveTheFileUntouched) {
    // Status 2 stands for an unknown or incomplete option or setting, 11 for a setting the model's
    // function list does not offer, 12 for a number out of range. A valid pair before a bad one is
    // not saved either. Ten copies fail on the qx133 because its list, written below, ends at 9.
    const struct {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"inkconfigqx121", {"-reso"}, 2, "Error: invalid option !!\n"},
        {"inkconfigqx121", {"-reso", "Fine", "-md"}, 2, "Error: invalid option !!\n"},
        {"inkconfigqx121", {"-reso", "Super"}, 2, "Error: -reso Super :invalid option !!\n"},
        {"inkconfigqx121",
         {"-resolution", "Fine"},
         2,
         "Error: -resolution Fine :invalid option !!\n"},
        {"inkconfigqx121", {"-corm", "color"}, 2, "Error: -corm color :invalid option !!\n"},
        {"inkconfigqx121",
         {"-reso", "Fine", "-md", "Bogus"},
         2,
         "Error: -md Bogus :invalid option !!\n"},
        {"inkconfigqx121", {"-copy", "0"}, 12, "Error: -copy 0 :out of setting range !!\n"},
        {"inkconfigqx121", {"-copy", "100"}, 12, "Error: -copy 100 :out of setting range !!\n"},
        {"inkconfigqx121", {"-cont", "51"}, 12, "Error: -cont 51 :out of setting range !!\n"},
        {"inkconfigqx110", {"-feed", "Tray1"}, 2, "Error: -feed Tray1 :invalid option !!\n"},
        {"inkconfigqx133",
         {"-md", "Glossy"},
         11,
         "Error: -md Glossy :prohibited item is selected !!\n"},
        {"inkconfigqx133", {"-copy", "10"}, 12, "Error: -copy 10 :out of setting range !!\n"},
        {"inkconfigqx133",
         {"-brit", "0", "-ht", "Dither"},
         11,
         "Error: -ht Dither :prohibited item is selected !!\n"},
    };
    // The QX133's function list offers little, so that permissions show.
    test::WriteFile(func133,
                    "[SelectionItem]\nMedia={Plain}\nHalfTone={Diffusion}\nCopies={\"1~9\"}\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        // The last five characters of the program name are the directory: "inkconfigqx121" gives
        // "qx121", and from it the header "QX121".
        const std::string dir = c.program.substr(c.program.size() - 5);
        const std::string rcPath = ModelFile(dir, "rc");
        // A rewrite drops comment lines, so this one reveals even a rewrite that left all settings
        // the same.
        const std::string before = "# as the user left it\n" + DefaultRc("QX" + dir.substr(2));
        test::WriteFile(rcPath, before);
        ASSERT_EQ(chmod(rcPath.c_str(), 0640), 0);
        std::vector<std::string> args = {tmp.File(c.program)};
        // Several cases share a program, and a link can be created only once.
        if (!test::FileExists(args[0])) {
            Program(c.program);
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.sOut, "");
        EXPECT_EQ(r.sErr, c.err);
        EXPECT_EQ(r.nExitStatus, c.status);
        EXPECT_EQ(test::ReadFile(rcPath), before);
        EXPECT_EQ(test::FileMode(rcPath), 0640u);
        EXPECT_FALSE(test::FileExists(rcPath + ".old"));
    }
}

TEST_F(InkConfigTest, MissingFilesAreReportedBeforeTheArguments) {
    const std::string program = Program("inkconfigqx133");
    // The resource file is still there, so the function list alone causes the error. Even "-reso"
    // without a setting reports the file with status 1, not the option with status 2.
    fs::remove(func133);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{program}, {program, "-reso"}, {program, "-md", "Plain"}}) {
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.sOut, "");
        EXPECT_EQ(r.sErr, "Error: " + func133 + " :cannot open file !!\n");
        EXPECT_EQ(r.nExitStatus, 1);
    }
    test::WriteFile(func133, "[SelectionItem]\nMedia={Plain}\n");
    // Now the function list is back and the resource file is gone, so the message names the other
    // path.
    fs::remove(rc133);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{program}, {program, "-reso"}}) {
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.sOut, "");
        EXPECT_EQ(r.sErr, "Error: " + rc133 + " :cannot open file !!\n");
        EXPECT_EQ(r.nExitStatus, 1);
    }
    // The failed runs must not have created the missing file.
    EXPECT_FALSE(test::FileExists(rc133));
}

TEST_F(InkConfigTest, ResourceFileFormatErrorEndsWithStatus5) {
    const std::string program = Program("inkconfigqx133");
    // A setting before the header, a second header and an empty header. A listing and a change
    // have to fail alike, and neither may repair the file.
    for (const std::string content : {"Media=Plain\n[QX133]\n", "[QX133]\n[QX133]\n", "[]\n"}) {
        SCOPED_TRACE(content);
        test::WriteFile(rc133, content);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{program}, {program, "-md", "Plain"}}) {
            const RunResult r = RunProgram(args);
            EXPECT_EQ(r.sOut, "");
            EXPECT_EQ(r.sErr, "Error: invalid printer name at rc-file !!\n");
            EXPECT_EQ(r.nExitStatus, 5);
            EXPECT_EQ(test::ReadFile(rc133), content);
        }
    }
}

TEST_F(InkConfigTest, FileWithoutHeaderGetsTheDirectoryName) {
    // Only comments: a setting line before any header would be a format error.
    test::WriteFile(rc133, "# no header\n\n");
    const RunResult usage = RunProgram({Program("inkconfigqx133")});
    // Compares from "Usage on" to the end and leaves out the text before it. If the phrase were
    // missing, substr would throw and the test would fail.
    EXPECT_EQ(usage.sOut.substr(usage.sOut.find("Usage on")),
              "Usage on qx133:\n" + tmp.File("inkconfigqx133") +
                  " <[option command] [setting]>...\n" + test::UsageOptions(false));
    // Contrast 0 is the default, but the run still writes the whole file: the directory name
    // becomes the header, every setting is filled in and the comment is gone.
    const RunResult r = RunProgram({tmp.File("inkconfigqx133"), "-cont", "0"});
    EXPECT_EQ(r.sErr, "");
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(test::ReadFile(rc133), DefaultRc("qx133"));
}

TEST_F(InkConfigTest, FileThatCannotBeMovedAsideStaysUntouched) {
    const std::string before = DefaultRc("QX133");
    test::WriteFile(rc133, before);
    fs::create_directory(rc133 + ".old");
    test::WriteFile(rc133 + ".old/keep", "x");
    const RunResult r = RunProgram({Program("inkconfigqx133"), "-cont", "0"});
    EXPECT_EQ(r.sErr, "Error: " + rc133 + ".old :cannot open file !!\nError: " + rc133 +
                          ".old :Is a directory !!\n");
    EXPECT_EQ(r.nExitStatus, 1);
    EXPECT_EQ(test::ReadFile(rc133), before);
}

// Makes the model's directory read-only for the length of a test, and lets
// a program run without root's right to write anywhere.
class ReadOnlyDirectory {
  public:
    explicit ReadOnlyDirectory(std::string dir) : dir_(std::move(dir)) {
        EXPECT_EQ(chmod(dir_.c_str(), 0555), 0);
    }
    ~ReadOnlyDirectory() { chmod(dir_.c_str(), 0755); }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

    // The command line as a user who may not write the directory runs it:
    // root gives up the capabilities that pass over permission bits.
    static std::vector<std::string> AsUser(std::vector<std::string> args) {
        if (geteuid() == 0) {
            args.insert(args.begin(),
                        {"/usr/bin/setpriv",
                         "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"});
        }
        return args;
    }

  private:
    std::string dir_;
};

// A user who may not write the model's directory (everyone but root, as
// installed) is refused with the specified line, the system's reason and
// what a change needs; the file stays as it was.
TEST_F(InkConfigTest, ChangeWithoutWriteAccessSaysWhatItNeeds) {
    const std::string before = DefaultRc("QX133");
    test::WriteFile(rc133, before);
    const std::string dir = rc133.substr(0, rc133.rfind('/'));
    const std::string program = std::string(QN_STAGE_BIN) + "/inkconfigqx133";
    RunResult r;
    {
        ReadOnlyDirectory readOnly(dir);
        r = RunProgram(ReadOnlyDirectory::AsUser({program, "-brit", "40"}));
    }
    EXPECT_EQ(r.sOut, "");
    EXPECT_EQ(r.sErr, "Error: " + rc133 + ".old :cannot open file !!\nError: " + dir +
                          " :Permission denied: changing the settings needs write access to this "
                          "directory (root, as installed) !!\n");
    EXPECT_EQ(r.nExitStatus, 1);
    EXPECT_EQ(test::ReadFile(rc133), before);
}

// Names planted beside the resource file by someone who may write the
// model's directory: a link as the new file or as the lock would make the
// change write or create its target (a root-only file, say). Each is refused
// before anything is opened through it; the target and the resource file
// stay as they were, and the resource file stays a plain file.
TEST_F(InkConfigTest, PlantedLinksAndSpecialFilesAreRefused) {
    const std::string before = DefaultRc("QX121");
    const std::string victim = tmp.File("victim");
    const std::string missing = tmp.File("missing");
    enum class Plant { kLink, kFifo };
    const struct {
        const char* suffix;
        Plant plant;
        std::string target;
        const char* what;
    } cases[] = {
        {".new", Plant::kLink, victim, "is a symbolic link"},
        {".new", Plant::kLink, missing, "is a symbolic link"},
        {".lock", Plant::kLink, missing, "is a symbolic link"},
        {".lock", Plant::kLink, victim, "is a symbolic link"},
        {".new", Plant::kFifo, "", "is not a regular file"},
        {".lock", Plant::kFifo, "", "is not a regular file"},
    };
    const std::string program = Program("inkconfigqx121");
    for (const auto& c : cases) {
        const std::string planted = rc121 + c.suffix;
        SCOPED_TRACE(planted + " -> " + c.target);
        test::WriteFile(rc121, before);
        test::WriteFile(victim, "root's own\n");
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        fs::remove(planted);
        if (c.plant == Plant::kLink) {
            fs::create_symlink(c.target, planted);
        } else {
            ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
        }
        const RunResult r = RunProgram({program, "-brit", "10"});
        const bool bStillPlanted = fs::is_symlink(planted) || fs::is_fifo(planted);
        fs::remove(planted);
        EXPECT_EQ(r.sErr, "Error: " + planted + " :" + c.what + ", nothing changed !!\n");
        EXPECT_EQ(r.nExitStatus, 1);
        EXPECT_TRUE(bStillPlanted);
        EXPECT_EQ(test::ReadFile(victim), "root's own\n");
        EXPECT_EQ(test::FileMode(victim), 0600u);
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(rc121)));
        EXPECT_EQ(test::ReadFile(rc121), before);
        EXPECT_FALSE(test::FileExists(rc121 + ".old"));
    }
}

// A new file that a run which died left behind is removed and written anew.
TEST_F(InkConfigTest, NewFileLeftByARunThatDiedIsReplaced) {
    test::WriteFile(rc121, DefaultRc("QX121"));
    ASSERT_EQ(chmod(rc121.c_str(), 0644), 0);
    test::WriteFile(rc121 + ".new", "[QX121]\nMedia=Gl");
    ASSERT_EQ(chmod((rc121 + ".new").c_str(), 0666), 0);
    const RunResult r = RunProgram({Program("inkconfigqx121"), "-brit", "10"});
    EXPECT_EQ(r.sErr, "");
    EXPECT_EQ(r.nExitStatus, 0);
    EXPECT_EQ(test::ReadFile(rc121),
              Replaced(DefaultRc("QX121"), "Brightness=0\n", "Brightness=10\n"));
    EXPECT_EQ(test::FileMode(rc121), 0644u);
    EXPECT_FALSE(test::FileExists(rc121 + ".new"));
}

TEST_F(InkConfigTest, FailedWriteRestoresTheOldFile) {
    const std::string before = "# as the user left it\n" + DefaultRc("QX121");
    test::WriteFile(rc121, before);
    const RunResult r = RunWithoutDiskSpace({Program("inkconfigqx121"), "-reso", "Fine"});
    EXPECT_EQ(r.sOut, "");
    EXPECT_EQ(r.sErr, "Error: " + rc121 + " :cannot open file !!\nError: " + rc121 +
                          ".new :File too large !!\n");
    EXPECT_EQ(r.nExitStatus, 1);
    EXPECT_EQ(test::ReadFile(rc121), before);
    EXPECT_FALSE(test::FileExists(rc121 + ".old"));
}

TEST_F(InkConfigTest, UsageToAFullDiskIsAFailure) {
    test::WriteFile(rc121, DefaultRc("QX121"));
    const std::string program = Program("inkconfigqx121");
    const std::string out = tmp.File("usage");
    // The limit does not affect pipes, so an inner shell sends standard output to a file. After -c
    // and the script the next word is $0, here the program, and $1 is the output file; standard
    // error is not redirected and still brings the message.
    const RunResult r =
        RunWithoutDiskSpace({"/bin/sh", "-c", "exec \"$0\" > \"$1\"", program, out});
    EXPECT_EQ(r.sErr, "Error: cannot write standard output !!\n");
    EXPECT_EQ(r.nExitStatus, 1);
}

}  // namespace
}  // namespace qn
