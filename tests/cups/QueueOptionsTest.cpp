// A queue as print dialogs and IPP clients see it, in a private cupsd: every
// option and choice of the PPD prints the stream inkfilter prints from a
// resource file written by hand with the settings the choice stands for,
// and every choice changes what is printed; an IPP print-quality wins over
// the queue's default quality; the media the queue reports are the standard
// sizes, each borderless one again with no margins.
#include <cups/ppd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "family/FamilyLookups.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/PrivateCups.h"

namespace qn::cupstest {
namespace {

constexpr const char* kModel = "qx121";  // the model with two trays
constexpr const char* kSmallPaper = "3.5x5";
constexpr int kQueues = 8;  // jobs on different queues print side by side

using Settings = e2e::Settings;

// What a choice must print: the job's other options that let it act, and
// the resource-file settings (besides the defaults) that the stream of the
// choice in that context must equal.
struct Expectation {
    std::string sContext;
    Settings settings;
};

// The settings each choice stands for, written out: what the print dialog's
// options are meant to do. Papers are the family's (their keywords and
// PaperType names); the colour adjustments follow one rule for all values.
bool Expect(const std::string& option, const std::string& choice, Expectation* out) {
    static const std::map<std::string, Expectation> kChoices = {
        {"MediaType.Plain", {"", {{"Media", "Plain"}}}},
        {"MediaType.Inkjet", {"", {{"Media", "Inkjet"}}}},
        {"MediaType.QuarnelGlossy", {"", {{"Media", "QuarnelGlossy"}}}},
        {"MediaType.Glossy", {"", {{"Media", "Glossy"}}}},
        {"MediaType.Transparencies", {"", {{"Media", "Transparencies"}}}},
        {"InputSlot.Auto", {"", {{"PaperSource", "AUTO"}}}},
        {"InputSlot.Tray1", {"", {{"PaperSource", "Tray1"}}}},
        {"InputSlot.Tray2", {"", {{"PaperSource", "Tray2"}}}},
        {"ColorModel.RGB", {"", {{"ColorOrMono", "Color"}}}},
        {"ColorModel.Gray", {"", {{"ColorOrMono", "Mono"}}}},
        {"QnDocument.Photo", {"", {{"Document", "Photo"}}}},
        {"QnDocument.Graphics", {"", {{"Document", "Graphics"}}}},
        {"QnHalftoning.ByDocument", {"QnDocument=Graphics", {{"Document", "Graphics"}}}},
        {"QnHalftoning.Diffusion",
         {"QnDocument=Graphics",
          {{"Document", "Custom"}, {"HalfTone", "Diffusion"}, {"ColorMatch", "Vivid"}}}},
        {"QnHalftoning.Dither", {"", {{"Document", "Custom"}, {"HalfTone", "Dither"}}}},
        {"QnColorMatching.ByDocument", {"QnDocument=Graphics", {{"Document", "Graphics"}}}},
        {"QnColorMatching.Natural",
         {"QnDocument=Graphics",
          {{"Document", "Custom"}, {"HalfTone", "Dither"}, {"ColorMatch", "Natural"}}}},
        {"QnColorMatching.Vivid", {"", {{"Document", "Custom"}, {"ColorMatch", "Vivid"}}}},
        {"QnColorMatching.None", {"", {{"Document", "Custom"}, {"ColorMatch", "None"}}}},
        // Slow drying on plain paper forces error diffusion (and in mono
        // all four inks).
        {"QnSlowDrying.True",
         {"QnDocument=Graphics", {{"SlowDrying", "ON"}, {"Document", "Graphics"}}}},
        {"QnSlowDrying.False",
         {"QnDocument=Graphics", {{"SlowDrying", "OFF"}, {"Document", "Graphics"}}}},
        {"QnBidirectional.True", {"", {{"BiDirPrint", "ON"}}}},
        {"QnBidirectional.False", {"", {{"BiDirPrint", "OFF"}}}},
        {"QnMirror.True", {"", {{"MirrorPrint", "ON"}}}},
        {"QnMirror.False", {"", {{"MirrorPrint", "OFF"}}}},
        // One copy: collation changes nothing until there are copies.
        {"Collate.True", {"", {}}},
        {"Collate.False", {"", {}}},
    };
    static const std::map<std::string, std::string> kAdjustments = {{"QnBrightness", "Brightness"},
                                                                    {"QnContrast", "Contrast"},
                                                                    {"QnRedKey", "RedKey"},
                                                                    {"QnGreenKey", "GreenKey"},
                                                                    {"QnBlueKey", "BlueKey"}};
    if (const auto it = kChoices.find(option + "." + choice); it != kChoices.end()) {
        *out = it->second;
        return true;
    }
    if (const auto it = kAdjustments.find(option); it != kAdjustments.end()) {
        out->settings = {{it->second, choice}};
        if (choice != "0") out->settings["ColorEnhance"] = "ON";
        return true;
    }
    if (option == "QnQuality" && family::FindQuality(choice) != nullptr) {
        out->settings = {{"RResolution", choice}};
        return true;
    }
    if (option == "PageSize" && !PaperTypeOf(choice).empty()) {
        out->settings = {{"PaperType", PaperTypeOf(choice)}};
        return true;
    }
    return false;
}

// Choices whose effect is not in a one-copy stream.
bool ActsOnlyWithCopies(const std::string& option) {
    return option == "Collate";
}

// One job of the test: its options, the page it prints, the stream it must
// give.
struct Case {
    std::string sName;     // "QnHalftoning=Dither"
    std::string sOptions;  // all options, for lp
    std::string sContext;  // the options without the choice: the stream it must change
    std::string sPaper;    // PPD keyword
    std::string sQuality;
    Settings settings;  // the hand-written resource file's
    bool bDefault = false;
    bool bMustChange = true;
    int nJob = -1;
};

// A page whose colours every setting acts on: patches, a grey ramp and a
// colour ramp, black text-like bars; white elsewhere so that the finest
// qualities stay quick.
RasterPage TestPage(const std::string& paper, const std::string& quality, bool gray) {
    RasterPage page = PrintableAreaPage(PaperOf(kModel, paper), DpiOf(quality));
    const int w = page.nWidth;
    const int h = page.nHeight;
    page.bGray = gray;
    page.aRects = {{w / 10, h / 12, w / 4, h / 8, {200, 30, 60}},
                   {w / 2, h / 12, w / 4, h / 8, {40, 170, 90}},
                   {w / 10, h / 3, w / 5, h / 10, {90, 160, 240}},
                   {w / 10, h - h / 6, w - w / 5, h / 60 + 1, {0, 0, 0}}};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 17);
        page.aRects.push_back({w / 10 + i * w / 20, h / 2, w / 20, h / 12, {v, v, v}});
        page.aRects.push_back({w / 10 + i * w / 20,
                               h / 2 + h / 10,
                               w / 20,
                               h / 12,
                               {v, static_cast<std::uint8_t>(255 - v), 128}});
    }
    return page;
}

class Queues : public PrivateCupsTest {
  protected:
    int Submit(const std::string& queue, const std::string& file, const std::string& options) {
        std::vector<std::string> argv;
        std::stringstream words(options);
        for (std::string word; words >> word;) argv.insert(argv.end(), {"-o", word});
        std::string error;
        const int job = cups_.Submit(queue, file, argv, &error);
        EXPECT_GT(job, 0) << options << ": " << error;
        return job;
    }

    // A Print-Job request as an IPP client sends it, with the job
    // attributes given as ipptool's ATTR and MEMBER lines; the job's number.
    int SubmitIpp(const std::string& queue, const std::string& file,
                  const std::string& jobAttributes) {
        static int requests = 0;
        const std::string test =
            WriteDocument("print-" + std::to_string(++requests) + ".test",
                          "{\n\tNAME \"Print-Job as an IPP client\"\n\tOPERATION Print-Job\n"
                          "\tGROUP operation-attributes-tag\n"
                          "\tATTR charset attributes-charset utf-8\n"
                          "\tATTR naturalLanguage attributes-natural-language en\n"
                          "\tATTR uri printer-uri $uri\n\tATTR name requesting-user-name root\n"
                          "\tATTR mimeMediaType document-format application/vnd.cups-raster\n"
                          "\tGROUP job-attributes-tag\n" +
                              jobAttributes + "\tFILE $filename\n\tSTATUS successful-ok\n}\n");
        const RunResult r =
            RunCommand({"ipptool", "-tv", "-f", file, cups_.PrinterUri(queue), test});
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.sOut, m, std::regex("job-id \\(integer\\) = ([0-9]+)")))
            << jobAttributes << r.sOut << r.sErr;
        return m.empty() ? -1 : std::atoi(m[1].str().c_str());
    }

    std::string Printed(int job, const std::string& name) {
        const JobState state = cups_.WaitForJob(job);
        EXPECT_EQ(state.nState, 9) << name << ": state " << state.nState << " (" << state.sReasons
                                   << ": " << state.sMessage << ")";
        return state.nState == 9 ? cups_.Output(job) : "";
    }
};

// Every option and choice of the PPD, each as a job of its own in the
// context where it acts, through the scheduler and the filter: the stream
// is byte for byte inkfilter's with the choice's settings written by hand,
// and differs from the stream of the same job without the choice (a choice
// that cannot change what is printed is not offered).
TEST_F(Queues, EveryChoicePrintsItsSettings) {
    for (int q = 0; q < kQueues; ++q) {
        ASSERT_TRUE(cups_.AddQueue("options" + std::to_string(q), kModel)) << q;
    }
    ppd_file_t* ppd = ppdOpenFile(PpdPath(kModel).c_str());
    ASSERT_NE(ppd, nullptr);
    std::vector<Case> cases;
    std::set<std::string> contexts;
    for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr;
         option = ppdNextOption(ppd)) {
        const std::string keyword = option->keyword;
        if (keyword == "PageRegion") continue;  // PageSize's twin for PostScript printers
        for (int i = 0; i < option->num_choices; ++i) {
            const std::string choice = option->choices[i].choice;
            Expectation expected;
            if (!Expect(keyword, choice, &expected)) {
                ADD_FAILURE() << "the PPD offers " << keyword << "=" << choice
                              << ", which no expectation of this test covers";
                continue;
            }
            Case c;
            c.sName = keyword + "=" + choice;
            c.sPaper = keyword == "PageSize" ? choice : kSmallPaper;
            c.sQuality = keyword == "QnQuality" ? choice : "Draft";
            c.sContext = "PageSize=" + c.sPaper + " QnQuality=" + c.sQuality +
                         (expected.sContext.empty() ? "" : " " + expected.sContext);
            if (keyword == "PageSize" || keyword == "QnQuality") {
                c.sOptions = c.sContext;
                c.sContext.clear();  // paper and quality differ by the page itself
            } else {
                c.sOptions = c.sContext + " " + c.sName;
                contexts.insert(c.sContext);
            }
            c.settings = expected.settings;
            c.settings.emplace("PaperType", PaperTypeOf(c.sPaper));
            c.settings.emplace("RResolution", c.sQuality);
            c.bDefault = std::string(option->defchoice) == choice;
            c.bMustChange = !c.bDefault && !ActsOnlyWithCopies(keyword) && !c.sContext.empty();
            cases.push_back(c);
        }
    }
    ppdClose(ppd);
    ASSERT_GT(cases.size(), 150u);

    // The jobs, side by side on the queues; then the contexts alone.
    int next = 0;
    std::map<std::string, std::string> documents;  // paper + quality -> raster file
    auto documentFor = [&](const std::string& paper, const std::string& quality, bool gray) {
        const std::string key = paper + "-" + quality + (gray ? "-gray" : "");
        if (!documents.count(key)) {
            documents[key] =
                WriteDocument(key + ".ras", MakeRaster({TestPage(paper, quality, gray)}));
        }
        return documents[key];
    };
    for (Case& c : cases) {
        const bool gray = c.settings.count("ColorOrMono") && c.settings["ColorOrMono"] == "Mono";
        c.nJob = Submit("options" + std::to_string(next++ % kQueues),
                        documentFor(c.sPaper, c.sQuality, gray), c.sOptions);
    }
    std::map<std::string, int> contextJobs;
    for (const std::string& context : contexts) {
        contextJobs[context] = Submit("options" + std::to_string(next++ % kQueues),
                                      documentFor(kSmallPaper, "Draft", false), context);
    }
    std::map<std::string, std::string> contextStreams;
    for (const auto& [context, job] : contextJobs) contextStreams[context] = Printed(job, context);

    // inkfilter on the same pages with the hand-written resource files,
    // side by side too.
    TempDir dir;
    std::vector<std::string> direct(cases.size());
    std::vector<std::string> errors(cases.size());
    std::vector<std::thread> workers;
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::size_t i = t; i < cases.size(); i += threads) {
                Case& c = cases[i];
                const bool gray =
                    c.settings.count("ColorOrMono") && c.settings["ColorOrMono"] == "Mono";
                const Picture page = OnPrintableArea(
                    PictureOf(TestPage(c.sPaper, c.sQuality, gray)), c.sPaper, DpiOf(c.sQuality));
                direct[i] = InkfilterStream(e2e::ResourceFileText(c.settings), PpmOf(page), dir,
                                            &errors[i]);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.sName + " (lp -o " + c.sOptions + ")");
        const std::string stream = Printed(c.nJob, c.sName);
        ASSERT_FALSE(direct[i].empty()) << errors[i];
        std::string rc = e2e::ResourceFileText(c.settings);
        EXPECT_TRUE(SameStream(stream, direct[i], "with the resource file\n" + rc));
        if (c.bMustChange) {
            EXPECT_TRUE(stream != contextStreams[c.sContext])
                << c.sName << " prints as the job without it (" << c.sContext << ")";
        }
    }
}

// The class of a decoded sheet's print mode ("0x2300" -> 0x300).
int ModeClass(const SheetSummary& sheet) {
    return static_cast<int>(std::strtol(sheet.sPrintMode.c_str(), nullptr, 16) & 0x0F00);
}

int ClassOf(const std::string& quality) {
    return family::FindQuality(quality)->wBaseMode & 0x0F00;
}

// A queue's default quality, set as the README says (-o QnQuality-default,
// which the scheduler puts into every job) or as the PPD's default: an IPP
// print-quality of the job wins, draft, normal and high printing Draft,
// Normal and Highest; without it the default prints. The document goes
// through the whole chain, Ghostscript included.
TEST_F(Queues, PrintQualityWinsOverTheQueuesDefault) {
    ASSERT_TRUE(cups_.AddQueue("defaulted", kModel, {"PageSize=A6"}));
    ASSERT_EQ(
        cups_.Client({"lpadmin", "-p", "defaulted", "-o", "QnQuality-default=Fine"}).nExitStatus,
        0);
    ASSERT_TRUE(cups_.AddQueue("ppddefault", kModel, {"PageSize=A6", "QnQuality=Fine"}));
    ASSERT_TRUE(cups_.AddQueue("plain", kModel, {"PageSize=A6"}));
    const std::string ps = WriteDocument("page.ps",
                                         "%!PS\n0.9 0.2 0.1 setrgbcolor 30 30 150 200 rectfill\n"
                                         "0 setgray 100 300 60 60 rectfill showpage\n");
    const struct {
        const char* pszQueue;
        const char* pszOptions;
        const char* pszQuality;
    } cases[] = {
        {"defaulted", "", "Fine"},
        {"defaulted", "print-quality=3", "Draft"},
        {"defaulted", "print-quality=4", "Normal"},
        {"defaulted", "print-quality=5", "Highest"},
        {"ppddefault", "", "Fine"},
        {"ppddefault", "print-quality=3", "Draft"},
        {"ppddefault", "print-quality=4", "Normal"},
        {"ppddefault", "print-quality=5", "Highest"},
        {"plain", "", "Normal"},
        {"plain", "print-quality=4", "Normal"},
        {"plain", "QnQuality=Photo", "Photo"},
    };
    std::vector<int> jobs;
    for (const auto& c : cases) jobs.push_back(Submit(c.pszQueue, ps, c.pszOptions));
    TempDir dir;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].pszQueue) + " " + cases[i].pszOptions);
        const StreamSummary view = DecodeStream(Printed(jobs[i], cases[i].pszOptions), dir);
        ASSERT_EQ(view.nStatus, 0) << view.sErr;
        ASSERT_EQ(view.aSheets.size(), 1u);
        EXPECT_EQ(ModeClass(view.aSheets[0]), ClassOf(cases[i].pszQuality))
            << "print mode " << view.aSheets[0].sPrintMode;
    }
}

// What IPP clients send for the PPD's other options (media-col's media-type
// and media-source, which the scheduler maps onto MediaType and InputSlot by
// the names it lists in media-type-supported and media-source-supported;
// print-color-mode) prints byte for byte as the PPD's own choice, and each
// differs from the queue's default.
TEST_F(Queues, WhatIppClientsSendPrintsAsThePpdsChoices) {
    ASSERT_TRUE(cups_.AddQueue("ippnames", kModel, {"PageSize=A6", "QnQuality=Draft"}));
    const std::string raster =
        WriteDocument("a6.ras", MakeRaster({TestPage("A6", "Draft", false)}));
    const auto member = [](const char* name, const char* value) {
        return std::string("\tATTR collection media-col {\n\t\tMEMBER keyword ") + name + " " +
               value + "\n\t}\n";
    };
    const struct {
        std::string sIpp;
        const char* pszPpd;
    } cases[] = {
        {member("media-type", "stationery-inkjet"), "MediaType=Inkjet"},
        {member("media-type", "quarnel-glossy"), "MediaType=QuarnelGlossy"},
        {member("media-type", "photographic-glossy"), "MediaType=Glossy"},
        {member("media-type", "transparency"), "MediaType=Transparencies"},
        {member("media-source", "tray-1"), "InputSlot=Tray1"},
        {member("media-source", "tray-2"), "InputSlot=Tray2"},
        {"\tATTR keyword print-color-mode monochrome\n", "ColorModel=Gray"},
    };
    const int plain = Submit("ippnames", raster, "");
    std::vector<int> ipp;
    std::vector<int> ppd;
    for (const auto& c : cases) {
        ipp.push_back(SubmitIpp("ippnames", raster, c.sIpp));
        ppd.push_back(Submit("ippnames", raster, c.pszPpd));
    }
    const std::string byDefault = Printed(plain, "the queue's defaults");
    for (std::size_t i = 0; i < ipp.size(); ++i) {
        SCOPED_TRACE(cases[i].sIpp);
        const std::string want = Printed(ppd[i], cases[i].pszPpd);
        EXPECT_TRUE(SameStream(Printed(ipp[i], cases[i].pszPpd), want));
        EXPECT_TRUE(want != byDefault) << cases[i].pszPpd << " prints as the default";
    }
}

// The hundredths of millimetres of a PWG media name's size.
std::pair<int, int> PwgSize(const std::string& name) {
    const std::size_t size = name.rfind('_');
    const std::size_t by = name.find('x', size);
    const double unit = name.ends_with("mm") ? 100 : 2540;
    return {static_cast<int>(std::lround(std::strtod(name.c_str() + size + 1, nullptr) * unit)),
            static_cast<int>(std::lround(std::strtod(name.c_str() + by + 1, nullptr) * unit))};
}

struct MediaCol {
    int nX = 0;
    int nY = 0;
    int aMargins[4] = {};  // bottom left right top
    bool Borderless() const {
        return aMargins[0] == 0 && aMargins[1] == 0 && aMargins[2] == 0 && aMargins[3] == 0;
    }
};

// The media-col-database ipptool prints.
std::vector<MediaCol> MediaCols(const std::string& attributes) {
    std::vector<MediaCol> cols;
    const std::size_t at = attributes.find("media-col-database (1setOf collection) = ");
    if (at == std::string::npos) return cols;
    const std::string line = attributes.substr(at, attributes.find('\n', at) - at);
    const std::regex entry(
        "\\{media-size=\\{x-dimension=([0-9]+) y-dimension=([0-9]+)\\} "
        "media-bottom-margin=([0-9]+) "
        "media-left-margin=([0-9]+) media-right-margin=([0-9]+) media-top-margin=([0-9]+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), entry);
         it != std::sregex_iterator(); ++it) {
        MediaCol col;
        col.nX = std::atoi((*it)[1].str().c_str());
        col.nY = std::atoi((*it)[2].str().c_str());
        for (int m = 0; m < 4; ++m) col.aMargins[m] = std::atoi((*it)[3 + m].str().c_str());
        cols.push_back(col);
    }
    return cols;
}

// What IPP clients see, with the IPP suite CUPS ships: every paper by its
// standard PWG name and size, with its margins, and each that has a
// borderless twin once more with no margins; no custom sizes. IPP's
// print-quality has the three values, normal by default.
TEST_F(Queues, IppClientsSeeStandardMediaWithAndWithoutMargins) {
    ASSERT_TRUE(cups_.AddQueue("media", kModel));
    const RunResult r = RunCommand({"ipptool", "-tv", cups_.PrinterUri("media"),
                                    "/usr/share/cups/ipptool/get-printer-attributes.test"});
    ASSERT_EQ(r.nExitStatus, 0) << r.sOut << r.sErr;
    const std::string& out = r.sOut;
    const std::size_t supported = out.find("media-supported (1setOf keyword) = ");
    ASSERT_NE(supported, std::string::npos) << out;
    const std::string media = out.substr(supported, out.find('\n', supported) - supported);
    EXPECT_EQ(media.find("custom_"), std::string::npos) << media;
    const std::vector<MediaCol> cols = MediaCols(out);
    ASSERT_FALSE(cols.empty()) << out;
    std::set<std::string> twins;
    for (const family::Paper* paper : family::kOfferedPapers) {
        if (family::IsBorderless(*paper)) twins.insert(family::BorderedTwin(*paper)->pszName);
    }
    for (const family::Paper* paper : family::kOfferedPapers) {
        if (family::IsBorderless(*paper)) continue;
        SCOPED_TRACE(paper->pszPwgName);
        EXPECT_NE(media.find(paper->pszPwgName), std::string::npos);
        const auto [x, y] = PwgSize(paper->pszPwgName);
        int withMargins = 0;
        int without = 0;
        for (const MediaCol& col : cols) {
            if (std::abs(col.nX - x) > 100 || std::abs(col.nY - y) > 100) continue;
            (col.Borderless() ? without : withMargins) += 1;
        }
        EXPECT_EQ(withMargins, 1);
        EXPECT_EQ(without, twins.count(paper->pszName) ? 1 : 0);
    }
    EXPECT_NE(out.find("print-quality-default (enum) = normal"), std::string::npos);
    EXPECT_NE(out.find("print-quality-supported (1setOf enum) = draft,normal,high"),
              std::string::npos);
}

// An IPP client asks for a borderless sheet by its size and zero margins:
// the queue prints it as the PPD's borderless paper, and with the margins
// as the bordered one, byte for byte as the PPD's own names print.
TEST_F(Queues, IppMediaColSelectsBorderlessByItsMargins) {
    ASSERT_TRUE(cups_.AddQueue("mediacol", kModel, {"QnQuality=Draft"}));
    const std::string raster =
        WriteDocument("a4.ras", MakeRaster({TestPage("A4.Borderless", "Draft", false)}));
    // A pair, not a structured binding: Clang 14 cannot capture those.
    const std::pair<int, int> a4 = PwgSize(family::FindOfferedPaper("A4")->pszPwgName);
    auto ippJob = [&](bool borderless) {
        std::string margins;
        for (const char* side : {"bottom", "left", "right", "top"}) {
            margins += std::string("\t\tMEMBER integer media-") + side + "-margin " +
                       (borderless ? "0" : "500") + "\n";
        }
        return SubmitIpp("mediacol", raster,
                         "\tATTR collection media-col {\n\t\tMEMBER collection media-size {\n"
                         "\t\t\tMEMBER integer x-dimension " +
                             std::to_string(a4.first) + "\n\t\t\tMEMBER integer y-dimension " +
                             std::to_string(a4.second) + "\n\t\t}\n" + margins + "\t}\n");
    };
    const int borderless = ippJob(true);
    const int bordered = ippJob(false);
    const int named = Submit("mediacol", raster, "PageSize=A4.Borderless");
    const int namedBordered = Submit("mediacol", raster, "PageSize=A4");
    const std::string want = Printed(named, "PageSize=A4.Borderless");
    const std::string wantBordered = Printed(namedBordered, "PageSize=A4");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(want != wantBordered);
    EXPECT_TRUE(SameStream(Printed(borderless, "media-col without margins"), want));
    EXPECT_TRUE(SameStream(Printed(bordered, "media-col with margins"), wantBordered));
}

}  // namespace
}  // namespace qn::cupstest