// The PPDs the build writes for the 41 models, read with libcups as CUPS
// reads them: the same papers and printable areas as the paper information
// (to the dot, at every resolution), the same values and defaults as the
// function list and the default resource file, every choice tied to a
// setting the printer knows, the rasters CUPS renders for the qualities and
// colour modes, and cupstestppd's verdict.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cups/JobPlan.h"
#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

// The unique_ptr calls this only for a non-null pointer. The options, choices, attributes and
// sizes the tests look up are pointers into the PPD, so they can be used only while the Ppd that
// owns it is in scope.
struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using Ppd = std::unique_ptr<ppd_file_t, PpdCloser>;

// Throws instead of returning null, so a caller can use the result unchecked; gtest reports the
// exception as a failure of the running test.
Ppd OpenPpd(const std::string& model) {
    Ppd ppd(ppdOpenFile(PpdPath(model).c_str()));
    if (!ppd) throw std::runtime_error("cannot read the PPD of " + model);
    return ppd;
}

std::vector<std::string> Models() {
    std::vector<std::string> models;
    for (const ModelRow& row : ModelTable) {
        // A row without a directory name is left out, as a null pointer cannot become a
        // std::string.
        if (row.pszDirName != nullptr) models.push_back(row.pszDirName);
    }
    return models;
}

std::string DisplayName(const std::string& model) {
    std::string name = model;
    // toupper is undefined for negative values, hence the cast to unsigned char first. "qx121"
    // becomes "QX121".
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// getline drops the newline and keeps the rest of the line. A file that cannot be opened gives an
// empty list, not an error.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every resource-file setting a choice makes, its own (*QnSetting) or its
// base one (*QnBaseSetting): "key=value" -> the "option.choice"s that make it.
std::map<std::string, std::set<std::string>> SettingsOf(ppd_file_t* ppd) {
    std::map<std::string, std::set<std::string>> settings;
    for (const char* name : {"QnSetting", "QnBaseSetting"}) {
        for (ppd_attr_t* a = ppdFindAttr(ppd, name, nullptr); a != nullptr;
             a = ppdFindNextAttr(ppd, name, nullptr)) {
            std::stringstream words(a->value);
            for (std::string word; words >> word;) settings[word].insert(a->spec);
        }
    }
    return settings;
}

// The one choice that makes a setting.
std::string ChoiceOf(ppd_file_t* ppd, const std::string& setting) {
    const auto all = SettingsOf(ppd);
    const auto it = all.find(setting);
    if (it == all.end() || it->second.size() != 1) return "";
    return *it->second.begin();
}

// The values of a function-list line "Key={A,B}" or the range "Key={"-50~50"}".
struct FunctionLine {
    std::string sKey;
    std::vector<std::string> aValues;
    bool bRange = false;
    int nMin = 0;
    int nMax = 0;
};

std::vector<FunctionLine> FunctionList(const std::string& model) {
    std::vector<FunctionLine> list;
    for (const std::string& line : Lines(ModelFilePath(model, "func"))) {
        const std::size_t eq = line.find("={");
        if (eq == std::string::npos) continue;
        FunctionLine f;
        f.sKey = line.substr(0, eq);
        // The 3 takes off "={" and the closing brace, which has to be the last character:
        // "Key={A,B}" is 9 long with eq at 3, so 3 characters from position 5 remain, "A,B".
        const std::string inner = line.substr(eq + 2, line.size() - eq - 3);
        // The first character decides the form, so there has to be at least one between the
        // braces. A quote means a range: "-50~50" gives nMin -50 and nMax 50, and aValues stays
        // empty.
        if (inner.front() == '"') {
            f.bRange = true;
            std::sscanf(inner.c_str(), "\"%d~%d\"", &f.nMin, &f.nMax);
        } else {
            std::stringstream values(inner);
            for (std::string v; std::getline(values, v, ',');) f.aValues.push_back(v);
        }
        list.push_back(f);
    }
    return list;
}

TEST(Ppd, EveryModelNamesItselfForCups) {
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const Ppd ppd = OpenPpd(model);
        const std::string name = DisplayName(model);
        EXPECT_STREQ(ppd->manufacturer, "Quarnel");
        EXPECT_EQ(std::string(ppd->modelname), "Quarnel " + name);
        EXPECT_EQ(std::string(ppd->shortnickname), "Quarnel " + name);
        // 31 characters is the most a PPD may give as its short nickname.
        EXPECT_LE(std::strlen(ppd->shortnickname), 31u);
        EXPECT_NE(std::string(ppd->nickname).find("Quarnel " + name), std::string::npos);
        ppd_attr_t* id = ppdFindAttr(ppd.get(), "1284DeviceID", nullptr);
        // An ASSERT, because the next check reads through the pointer; the EXPECTs let the other
        // checks of the model go on after a failure.
        ASSERT_NE(id, nullptr);
        EXPECT_TRUE(std::string(id->value).starts_with("MFG:Quarnel;MDL:" + name + ";CMD:"))
            << id->value;
        ppd_attr_t* qnModel = ppdFindAttr(ppd.get(), "QnModel", nullptr);
        ASSERT_NE(qnModel, nullptr);
        EXPECT_EQ(std::string(qnModel->value), name);
        ppd_attr_t* filter = ppdFindAttr(ppd.get(), "cupsFilter2", nullptr);
        ASSERT_NE(filter, nullptr);
        // The value holds the source type, the destination type, the cost and the program,
        // separated by spaces. The space inside each of the two texts makes them match whole
        // words, while what stands between them is left open.
        EXPECT_TRUE(std::string(filter->value).starts_with("application/vnd.cups-raster "));
        EXPECT_TRUE(std::string(filter->value).ends_with(" rastertoqx"));
        EXPECT_EQ(ppd->manual_copies, 0) << "the printer makes the copies";
        EXPECT_TRUE(ppd->color_device);
    }
}

TEST(Ppd, PapersAgreeWithThePaperInformationToTheDot) {
    struct PaperLine {
        std::string sName;
        int nWidth;
        int nHeight;
    };
    std::vector<PaperLine> papers;
    for (const std::string& line : Lines(PaperInfoPath())) {
        const std::size_t colon = line.find(':');
        const std::size_t tab = line.find('\t');
        papers.push_back({line.substr(0, colon), std::atoi(line.c_str() + tab + 1),
                          std::atoi(line.c_str() + line.find('\t', tab + 1) + 1)});
    }
    ASSERT_EQ(papers.size(), family::kOfferedPaperCount);
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const Ppd ppd = OpenPpd(model);
        EXPECT_EQ(ppd->num_sizes, static_cast<int>(family::kOfferedPaperCount));
        for (const PaperLine& paper : papers) {
            SCOPED_TRACE(paper.sName);
            const std::string spec = ChoiceOf(ppd.get(), "PaperType=" + paper.sName);
            ASSERT_TRUE(spec.starts_with("PageSize.")) << spec;
            const std::string keyword = spec.substr(9);
            ppd_size_t* size = ppdPageSize(ppd.get(), keyword.c_str());
            ASSERT_NE(size, nullptr);
            ASSERT_NE(ppdFindChoice(ppdFindOption(ppd.get(), "PageRegion"), keyword.c_str()),
                      nullptr);
            // Sheets in whole points, as the renderers lay pages out.
            EXPECT_EQ(size->width, std::round(size->width));
            EXPECT_EQ(size->length, std::round(size->length));
            if (paper.sName.find("_B") != std::string::npos) {
                // The standard sheet of its bordered twin with no margins;
                // the bleed of the paper information lies around it.
                EXPECT_EQ(size->left, 0);
                EXPECT_EQ(size->bottom, 0);
                EXPECT_EQ(size->right, size->width);
                EXPECT_EQ(size->top, size->length);
                EXPECT_GT(paper.nWidth * 72.0 / 600, size->width);
                EXPECT_GT(paper.nHeight * 72.0 / 600, size->length);
                EXPECT_LT(paper.nWidth * 72.0 / 600, size->width + 72) << "a bleed, not a sheet";
                continue;
            }
            const double w600 = (size->right - size->left) * 600 / 72;
            const double h600 = (size->top - size->bottom) * 600 / 72;
            EXPECT_NEAR(w600, paper.nWidth, 1e-3);
            EXPECT_NEAR(h600, paper.nHeight, 1e-3);
            // At 150 and 300 dpi the area holds the engine's scaled raster
            // (the 600-dpi size divided and cut), not one dot more.
            for (int divisor : {2, 4}) {
                const int dpi = 600 / divisor;
                EXPECT_EQ(
                    static_cast<int>(std::floor((size->right - size->left) * dpi / 72 + 1e-3)),
                    paper.nWidth / divisor);
                EXPECT_EQ(
                    static_cast<int>(std::floor((size->top - size->bottom) * dpi / 72 + 1e-3)),
                    paper.nHeight / divisor);
            }
            EXPECT_FLOAT_EQ(size->left, 16) << "the left margin";
            EXPECT_NEAR(size->length - size->top, 14, 1e-3) << "the top margin";
            EXPECT_GT(size->bottom, 0);
            EXPECT_LT(size->right, size->width);
        }
    }
}

// A borderless paper is the sheet of its bordered twin: the same PWG size
// for IPP clients, once with margins and once without.
TEST(Ppd, BorderlessPapersAreTheirTwinsSheets) {
    const Ppd ppd = OpenPpd("qx121");
    int borderless = 0;
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t& size = ppd->sizes[i];
        std::string name = size.name;
        if (!name.ends_with(".Borderless")) continue;
        ++borderless;
        ppd_size_t* twin = ppdPageSize(ppd.get(), name.substr(0, name.size() - 11).c_str());
        ASSERT_NE(twin, nullptr) << name;
        EXPECT_EQ(size.width, twin->width) << name;
        EXPECT_EQ(size.length, twin->length) << name;
    }
    int twins = 0;
    for (const family::Paper* paper : family::kOfferedPapers) twins += family::IsBorderless(*paper);
    EXPECT_EQ(borderless, twins);
}

// Every setting a choice makes is a value the function list offers (and
// the settings library knows), and every value the function list offers is
// made by a choice, except where no choice could change what is printed:
// PaperThick does not enter the print, and ColorEnhance OFF is what every
// colour adjustment at 0 leaves.
TEST(Ppd, ChoicesMakeTheFunctionListsValues) {
    const std::set<std::string> unmade = {"PaperThick=Regular", "PaperThick=Thick",
                                          "ColorEnhance=OFF"};
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const Ppd ppd = OpenPpd(model);
        std::map<std::string, std::set<std::string>> unclaimed = SettingsOf(ppd.get());
        for (const FunctionLine& f : FunctionList(model)) {
            SCOPED_TRACE(f.sKey);
            if (f.sKey == "Copies") {
                ppd_attr_t* max = ppdFindAttr(ppd.get(), "cupsMaxCopies", nullptr);
                ASSERT_NE(max, nullptr);
                EXPECT_EQ(std::atoi(max->value), f.nMax);
                continue;
            }
            std::vector<std::string> values = f.aValues;
            for (int v = f.nMin; f.bRange && v <= f.nMax; v += 5)
                values.push_back(std::to_string(v));
            for (const std::string& value : values) {
                const std::string setting = f.sKey + "=" + value;
                EXPECT_EQ(unclaimed.erase(setting), unmade.count(setting) ? 0u : 1u)
                    << (unmade.count(setting) ? "a choice makes " : "no choice makes ") << setting;
            }
        }
        EXPECT_TRUE(unclaimed.empty())
            << unclaimed.begin()->first << " is not in the function list";
        EXPECT_EQ(ppdFindOption(ppd.get(), "InputSlot") != nullptr,
                  family::OffersPaperSource(model))
            << "only a model with a second tray has a paper source";
    }
}

// CUPS keeps the choice name Custom for custom values: no choice is named
// so. Options whose every choice would print alike are not offered.
TEST(Ppd, NoReservedChoiceAndNoOptionWithoutEffect) {
    const Ppd ppd = OpenPpd("qx121");
    for (ppd_option_t* o = ppdFirstOption(ppd.get()); o != nullptr; o = ppdNextOption(ppd.get())) {
        for (int i = 0; i < o->num_choices; ++i)
            EXPECT_STRCASENE(o->choices[i].choice, "Custom") << o->keyword;
    }
    EXPECT_EQ(ppdFindOption(ppd.get(), "QnPaperThickness"), nullptr);
    EXPECT_EQ(ppdFindOption(ppd.get(), "QnColorEnhance"), nullptr);
}

// The qualities in the print dialog say what they print: the printed
// resolution, and the passes of the head where there are several.
TEST(Ppd, QualityLabelsSayWhatTheyPrint) {
    const Ppd ppd = OpenPpd("qx121");
    ppd_option_t* option = ppdFindOption(ppd.get(), "QnQuality");
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(option->num_choices, static_cast<int>(family::kQualities.size()));
    for (const family::Quality& quality : family::kQualities) {
        ppd_choice_t* choice = ppdFindChoice(option, quality.pszName);
        ASSERT_NE(choice, nullptr) << quality.pszName;
        std::string want =
            std::string(quality.pszName) + " (" + std::to_string(quality.nDotsDown) + " dpi";
        if (quality.nPasses > 1) want += ", " + std::to_string(quality.nPasses) + " passes";
        EXPECT_EQ(std::string(choice->text), want + ")");
    }
}

// A job without options prints with the default resource file's settings,
// at the normal quality that IPP's print-quality-default names.
TEST(Ppd, DefaultsAreTheDefaultResourceFileAtNormalQuality) {
    TempDir dir;
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        rastertoqx::JobPlan plan;
        std::string reason;
        ASSERT_TRUE(rastertoqx::LoadJobPlan(PpdPath(model).c_str(), "", &plan, &reason)) << reason;
        ASSERT_TRUE(rastertoqx::ApplyJobPlan(plan, 1, false, &reason)) << reason;
        const std::string written = (dir / (model + "rc")).string();
        ASSERT_EQ(WriteRcFile(written.c_str(), GetRcInfo()), 0);
        std::string want = ReadFile(ModelFilePath(model, "rc"));
        // The quality, with the resolution the resource file writes beside it.
        const std::string fast = "\nResolution=300\nRResolution=Fast\n";
        ASSERT_NE(want.find(fast), std::string::npos);
        want.replace(want.find(fast), fast.size(), "\nResolution=600\nRResolution=Normal\n");
        EXPECT_EQ(ReadFile(written), want);
    }
}

// What the chain renders for a choice, as CUPS interprets the PPD.
cups_page_header2_t Interpret(ppd_file_t* ppd, const std::string& options) {
    // The cases share one PPD, so the marks of the call before are cleared first; a Gray marked by
    // one case would otherwise still hold in the next.
    ppdMarkDefaults(ppd);
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    cupsMarkOptions(ppd, count, parsed);
    cupsFreeOptions(count, parsed);
    cups_page_header2_t header;
    // The options are marked in the PPD already, so none are passed here. A failure is recorded,
    // but the header is returned all the same.
    EXPECT_EQ(cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr), 0) << options;
    return header;
}

TEST(Ppd, QualitiesAndColourModesRenderTheRasterTheFilterTakes) {
    const Ppd ppd = OpenPpd("qx121");
    const struct {
        const char* pszOptions;
        unsigned nDpi;
        cups_cspace_t eSpace;
        unsigned nBitsPerPixel;
        const char* pszQuality;  // the marked choice
    } cases[] = {
        {"QnQuality=Draft", 150, CUPS_CSPACE_RGB, 24, "Draft"},
        {"QnQuality=Fast", 300, CUPS_CSPACE_RGB, 24, "Fast"},
        {"QnQuality=Normal ColorModel=Gray", 600, CUPS_CSPACE_SW, 8, "Normal"},
        {"QnQuality=Fine", 600, CUPS_CSPACE_RGB, 24, "Fine"},
        {"QnQuality=Photo", 600, CUPS_CSPACE_RGB, 24, "Photo"},
        {"QnQuality=Highest", 600, CUPS_CSPACE_RGB, 24, "Highest"},
        {"print-quality=3", 150, CUPS_CSPACE_RGB, 24, "Draft"},
        {"print-quality=4", 600, CUPS_CSPACE_RGB, 24, "Normal"},
        {"print-quality=5 print-color-mode=monochrome", 600, CUPS_CSPACE_SW, 8, "Highest"},
        {"", 600, CUPS_CSPACE_RGB, 24, "Normal"},
        // A quality option beside print-quality (a queue's default) is what
        // the renderers follow; the filter makes the finer raster do.
        {"QnQuality=Fine print-quality=3", 600, CUPS_CSPACE_RGB, 24, "Fine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszOptions);
        const cups_page_header2_t h = Interpret(ppd.get(), c.pszOptions);
        EXPECT_EQ(h.HWResolution[0], c.nDpi);
        EXPECT_EQ(h.HWResolution[1], c.nDpi);
        EXPECT_EQ(h.cupsColorSpace, c.eSpace);
        EXPECT_EQ(h.cupsBitsPerColor, 8u);
        EXPECT_EQ(h.cupsBitsPerPixel, c.nBitsPerPixel);
        EXPECT_STREQ(ppdFindMarkedChoice(ppd.get(), "QnQuality")->choice, c.pszQuality);
    }
}

TEST(Ppd, CupstestppdPassesEveryPpd) {
    if (access("/usr/bin/cupstestppd", X_OK) != 0) {
        if (RunningUnderCi()) FAIL() << "cupstestppd is missing (package cups-client)";
        GTEST_SKIP() << "cupstestppd is missing (package cups-client): PPDs not checked";
    }
    // cupstestppd wants the filter the PPD names in the CUPS filter
    // directory below the root it is given.
    TempDir root;
    const fs::path filters = root.Path() / fs::path(QN_CUPS_SERVERBIN).relative_path() / "filter";
    fs::create_directories(filters);
    fs::create_symlink(QN_RASTERTOQX, filters / "rastertoqx");
    std::vector<std::string> argv = {"cupstestppd", "-R", root.Path().string()};
    for (const std::string& model : Models()) argv.push_back(PpdPath(model));
    const RunResult result = RunCommand(argv);
    EXPECT_EQ(result.nExitStatus, 0) << result.sOut << result.sErr;
    std::size_t passes = 0;
    for (std::size_t at = result.sOut.find(": PASS"); at != std::string::npos;
         at = result.sOut.find(": PASS", at + 1)) {
        ++passes;
    }
    EXPECT_EQ(passes, family::kModels.size()) << result.sOut;
}

}  // namespace
}  // namespace qn::cupstest
