// The manual pages as `cmake --install` puts them into the test tree: each
// renders without a warning, every model name has the page of inkconfig,
// every option (and setting) that a program's own usage text lists appears
// in its page, every option and choice of the driver's PPDs in the page of
// the CUPS filter, and the examples do what their text says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family/Family.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = fs::path(QN_BINARY_DIR) / "stage";
const fs::path kMan1 = kStage / "share/man/man1";
const fs::path kMan8 = kStage / "share/man/man8";

struct ProgramRun {
    int nStatus = -1;
    std::string sOut;
    std::string sErr;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a shell command line with both outputs caught in temporary files.
// ctest runs the tests of this file side by side, each in a process of its
// own, so the names carry the process id: shared names let one test read
// what another one's command wrote.
ProgramRun Shell(const std::string& command) {
    const fs::path dir = fs::path(::testing::TempDir());
    const std::string stem = "man-test-" + std::to_string(::getpid());
    const fs::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
    const int rc =
        std::system((command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    ProgramRun run;
    run.nStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.sOut = ReadText(out);
    run.sErr = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

fs::path PagePath(const std::string& page) {
    return (page.ends_with(".8") ? kMan8 : kMan1) / page;
}

// The page as plain text: no bold or underline, every minus a "-".
std::string Rendered(const std::string& page) {
    const ProgramRun run = Shell("groff -man -Tascii -P-cbou '" + PagePath(page).string() + "'");
    EXPECT_EQ(run.nStatus, 0) << page << ": " << run.sErr;
    return run.sOut;
}

bool HasWord(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto edge = [&](std::size_t i) {
            const char c = text[i];
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        };
        if ((at == 0 || edge(at - 1)) &&
            (at + word.size() == text.size() || edge(at + word.size())))
            return true;
    }
    return false;
}

TEST(ManPages, EveryPageRendersWithoutAWarning) {
    std::vector<std::string> pages = {"inkfilter.1", "inkconfig.1", "inkview.1"};
#ifdef QN_CUPS_PPD_DIR
    pages.push_back("rastertoqx.8");
#endif
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(fs::is_regular_file(PagePath(page))) << "not installed";
        const ProgramRun run = Shell("groff -man -Tutf8 -ww -z '" + PagePath(page).string() + "'");
        EXPECT_EQ(run.nStatus, 0);
        EXPECT_EQ(run.sErr, "");
    }
}

TEST(ManPages, EveryModelNameHasThePageOfInkconfig) {
    for (const qn::family::Model& model : qn::family::kModels) {
        const fs::path link = kMan1 / ("inkconfig" + std::string(model.pszDirName) + ".1");
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), "inkconfig.1") << link;
        EXPECT_TRUE(fs::equivalent(link, kMan1 / "inkconfig.1")) << link;
    }
}

// inkfilter has no usage text: its page names the command line as it is.
TEST(ManPages, InkfiltersPageShowsItsCommandLine) {
    const std::string page = Rendered("inkfilter.1");
    EXPECT_NE(page.find("inkfilter -pi paperinf -rc rcfile [pages]"), std::string::npos) << page;
    EXPECT_NE(page.find("There is no help option"), std::string::npos);
    for (const char* word : {"TMPDIR", "INKFILTER_THREADS", "INKFILTER_READ_AHEAD",
                             "INKFILTER_HELD_OUTPUT", "EXIT STATUS", "gs -q", "inkview job.prn"})
        EXPECT_NE(page.find(word), std::string::npos) << word;
}

// Every option of the usage text, its key and every setting it lists.
TEST(ManPages, InkconfigsPageHasEveryOptionAndSettingOfItsUsage) {
    const ProgramRun usage = Shell("'" + (kStage / "bin/inkconfigqx121").string() + "'");
    ASSERT_EQ(usage.nStatus, 0) << usage.sErr;
    const std::string page = Rendered("inkconfig.1");
    const std::regex option(R"(^ (-\S+)\s*: (\S+)$)"), setting(R"(^   (\S+)\s*: .*$)");
    int options = 0, settings = 0;
    std::istringstream lines(usage.sOut);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, option)) {
            ++options;
            EXPECT_TRUE(HasWord(page, m[1])) << "option " << m[1];
            EXPECT_TRUE(HasWord(page, m[2])) << "key " << m[2];
        } else if (std::regex_match(line, m, setting) && m[1] != "numerical") {
            ++settings;
            EXPECT_TRUE(HasWord(page, m[1])) << "setting " << m[1];
        }
    }
    EXPECT_EQ(options, 20);  // every item but Language, -feed included
    EXPECT_GT(settings, 40);
}

// Every option the help text lists, in the page made from it.
TEST(ManPages, InkviewsPageHasEveryOptionOfItsHelp) {
    const ProgramRun help = Shell("'" + (kStage / "bin/inkview").string() + "' --help");
    ASSERT_EQ(help.nStatus, 0) << help.sErr;
    const std::string page = Rendered("inkview.1");
    const std::size_t from = help.sOut.find("\nOPTIONS\n");
    const std::size_t to = help.sOut.find("\n", help.sOut.find("\nEXIT STATUS\n") + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string optionsPart = help.sOut.substr(from, to - from);
    const std::regex option(R"((^|[\s,\[])(--?[a-z][a-z-]*))");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(optionsPart.begin(), optionsPart.end(), option);
         it != std::sregex_iterator(); ++it)
        seen.insert((*it)[2]);
    EXPECT_GT(seen.size(), 20u);
    for (const std::string& o : seen) EXPECT_TRUE(HasWord(page, o)) << o;
    for (const char* section : {"SYNOPSIS", "THE SIMULATED PRINT", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

// The section of a rendered page that begins with `heading` (up to the next
// heading, a line that starts with a capital letter).
std::string Section(const std::string& page, const std::string& heading) {
    const std::size_t from = page.find("\n" + heading + "\n");
    if (from == std::string::npos) return "";
    const std::regex next("\n[A-Z]");
    std::smatch m;
    const std::string rest = page.substr(from + heading.size() + 2);
    return std::regex_search(rest, m, next) ? rest.substr(0, m.position(0)) : rest;
}

// The page's example that gives copies, run as it is written (the tests run
// as root) on the installed QX121 at A6 Draft, then inkfilter on a black and
// a cyan page: the page says "each page twice in a row", so the printer gets
// black, black, cyan, cyan. The model's resource file is put back.
TEST(ManPages, InkconfigsCopiesExamplePrintsWhatItsTextSays) {
    const std::string examples = Section(Rendered("inkconfig.1"), "EXAMPLES");
    const std::regex copyExample(R"(\n *((?:sudo )?inkconfigqx(\d+) [^\n]*-copy [^\n]*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(examples, m, copyExample)) << examples;
    const std::string model = "qx" + m[2].str();
    const std::string command = std::regex_replace(m[1].str(), std::regex("^sudo "), "");
    std::string text = examples.substr(0, static_cast<std::size_t>(m.position(0)));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    text = text.substr(text.rfind("\n\n") + 2);  // the paragraph before the command
    EXPECT_NE(text.find("each page twice in a row"), std::string::npos) << text;

    const fs::path inf = fs::path(QN_PRINTER_ROOT) / model / "inf";
    const fs::path rc = inf / ("qn" + model + "rc");
    const std::string installed = ReadText(rc);
    struct PutBack {
        fs::path path;
        std::string text;
        ~PutBack() { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    } putBack{rc, installed};
    const std::string bin = (kStage / "bin").string();
    const ProgramRun setup = Shell("'" + bin + "/inkconfig" + model + "' -pt A6 -reso Draft");
    ASSERT_EQ(setup.nStatus, 0) << setup.sOut << setup.sErr;
    const ProgramRun example = Shell("PATH='" + bin + "':$PATH " + command);
    ASSERT_EQ(example.nStatus, 0) << command << ": " << example.sOut << example.sErr;

    // A6 at Draft: the paper information's 600-dpi size, quartered.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("man-copies-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream pages(dir / "pages.ppm", std::ios::binary);
        for (const char* rgb : {"\x00\x00\x00", "\x00\xff\xff"}) {
            pages << "P6\n571 813\n255\n";
            for (int i = 0; i < 571 * 813; ++i) pages.write(rgb, 3);
        }
    }
    const ProgramRun print =
        Shell("'" + bin + "/inkfilter' -pi '" + (inf / ("qn" + model + "paperinf")).string() +
              "' -rc '" + rc.string() + "' '" + (dir / "pages.ppm").string() + "'");
    ASSERT_EQ(print.nStatus, 0) << print.sErr;
    std::ofstream(dir / "job.prn", std::ios::binary) << print.sOut;
    const ProgramRun view = Shell("'" + bin + "/inkview' '" + (dir / "job.prn").string() + "'");
    fs::remove_all(dir);
    ASSERT_EQ(view.nStatus, 0) << view.sErr;
    std::string sheets;
    const std::regex inks(R"(dots C +(\d+),[^\n]*\n(?:[^\n]*\n){2}\s*dots K +(\d+),)");
    for (auto it = std::sregex_iterator(view.sOut.begin(), view.sOut.end(), inks);
         it != std::sregex_iterator(); ++it) {
        const bool cyan = (*it)[1] != "0";
        const bool black = (*it)[2] != "0";
        sheets += cyan && !black ? 'C' : black && !cyan ? 'K' : '?';
    }
    EXPECT_EQ(sheets, "KKCC") << view.sOut;
}

// CUPS jobs do not use inkconfig's settings, and the page says where theirs
// come from.
TEST(ManPages, InkconfigsPageSaysCupsJobsDoNotUseItsSettings) {
    const std::string description = Section(Rendered("inkconfig.1"), "DESCRIPTION");
    EXPECT_NE(description.find("Jobs printed through CUPS"), std::string::npos) << description;
    EXPECT_TRUE(HasWord(description, "rastertoqx(8)")) << description;
}

#ifdef QN_CUPS_PPD_DIR
// Every option of the driver's PPDs (but PageRegion, PageSize's twin) and
// every choice appear in rastertoqx(8); numeric choices as their range.
TEST(ManPages, RastertoqxsPageHasEveryOptionAndChoiceOfThePpds) {
    const std::string page = Rendered("rastertoqx.8");
    const std::string options = Section(page, "OPTIONS");
    ASSERT_FALSE(options.empty()) << page;
    std::map<std::string, std::set<std::string>> choices;
    for (const auto& entry : fs::directory_iterator(QN_CUPS_PPD_DIR)) {
        std::istringstream lines(ReadText(entry.path()));
        std::string open;
        const std::regex openUi(R"(^\*OpenUI \*([A-Za-z]+)/.*)"),
            choice(R"(^\*([A-Za-z]+) ([^/:]+)[/:].*)");
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_match(line, m, openUi)) {
                open = m[1];
                choices[open];
            } else if (line.starts_with("*CloseUI")) {
                open.clear();
            } else if (!open.empty() && std::regex_match(line, m, choice) && m[1] == open) {
                choices[open].insert(m[2]);
            }
        }
    }
    choices.erase("PageRegion");
    ASSERT_GE(choices.size(), 17u);
    for (const auto& [option, names] : choices) {
        SCOPED_TRACE(option);
        EXPECT_TRUE(HasWord(options, option));
        std::vector<int> numbers;
        for (const std::string& name : names) {
            if (std::regex_match(name, std::regex("-?[0-9]+"))) {
                numbers.push_back(std::stoi(name));
            } else {
                EXPECT_TRUE(HasWord(options, name)) << name;
            }
        }
        if (numbers.size() > 1) {
            std::sort(numbers.begin(), numbers.end());
            const std::string range = std::to_string(numbers.front()) + " to " +
                                      std::to_string(numbers.back()) + " in steps of " +
                                      std::to_string(numbers[1] - numbers[0]);
            EXPECT_NE(options.find(range), std::string::npos) << range;
        }
    }
    for (const char* ipp : {"media", "media-col", "media-type", "media-source", "print-quality",
                            "print-color-mode", "copies", "collate", "cupsPrintQuality"})
        EXPECT_TRUE(HasWord(options + Section(page, "COPIES"), ipp)) << ipp;
    for (const char* section : {"STATUS LINES", "EXIT STATUS", "ENVIRONMENT", "FILES", "SIGNALS"})
        EXPECT_NE(page.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
    // The build's places, where a path may break after each slash.
    const std::string source = ReadText(kMan8 / "rastertoqx.8");
    const auto broken = [](const std::string& dir) {
        return std::regex_replace(dir, std::regex("/"), "/\\:");
    };
    for (const std::string& path :
         {broken(QN_CUPS_FILTER_DIR) + "/rastertoqx",
          broken(QN_INSTALL_PREFIX "/bin") + "/inkfilter", broken(QN_CUPS_PPD_DIR) + "/qx"}) {
        EXPECT_NE(source.find(path), std::string::npos) << path;
    }
}
#endif

}  // namespace
