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

#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"
#include "tests/cups/CupsTestSupport.h"

namespace qn::cupstest {
namespace {

namespace fs = std::filesystem;

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using Ppd = std::unique_ptr<ppd_file_t, PpdCloser>;

Ppd OpenPpd(const std::string& model) {
    Ppd ppd(ppdOpenFile(PpdPath(model).c_str()));
    if (!ppd) throw std::runtime_error("cannot read the PPD of " + model);
    return ppd;
}

std::vector<std::string> Models() {
    std::vector<std::string> models;
    for (const ModelRow& row : ModelTable) {
        if (row.pszDirName != nullptr) models.push_back(row.pszDirName);
    }
    return models;
}

std::string DisplayName(const std::string& model) {
    std::string name = model;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every choice's resource-file setting: "key=value" -> "option.choice".
std::map<std::string, std::string> SettingsOf(ppd_file_t* ppd) {
    std::map<std::string, std::string> settings;
    for (ppd_attr_t* a = ppdFindAttr(ppd, "QnSetting", nullptr); a != nullptr;
         a = ppdFindNextAttr(ppd, "QnSetting", nullptr)) {
        EXPECT_EQ(settings.count(a->value), 0u) << a->value << " is set by two choices";
        settings[a->value] = a->spec;
    }
    return settings;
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
        const std::string inner = line.substr(eq + 2, line.size() - eq - 3);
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
        EXPECT_LE(std::strlen(ppd->shortnickname), 31u);
        EXPECT_NE(std::string(ppd->nickname).find("Quarnel " + name), std::string::npos);
        ppd_attr_t* id = ppdFindAttr(ppd.get(), "1284DeviceID", nullptr);
        ASSERT_NE(id, nullptr);
        EXPECT_TRUE(std::string(id->value).starts_with("MFG:Quarnel;MDL:" + name + ";CMD:"))
            << id->value;
        ppd_attr_t* qnModel = ppdFindAttr(ppd.get(), "QnModel", nullptr);
        ASSERT_NE(qnModel, nullptr);
        EXPECT_EQ(std::string(qnModel->value), name);
        ppd_attr_t* filter = ppdFindAttr(ppd.get(), "cupsFilter2", nullptr);
        ASSERT_NE(filter, nullptr);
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
        const auto settings = SettingsOf(ppd.get());
        EXPECT_EQ(ppd->num_sizes, static_cast<int>(family::kOfferedPaperCount));
        for (const PaperLine& paper : papers) {
            SCOPED_TRACE(paper.sName);
            const auto it = settings.find("PaperType=" + paper.sName);
            ASSERT_NE(it, settings.end());
            ASSERT_TRUE(it->second.starts_with("PageSize."));
            const std::string keyword = it->second.substr(9);
            ppd_size_t* size = ppdPageSize(ppd.get(), keyword.c_str());
            ASSERT_NE(size, nullptr);
            ASSERT_NE(ppdFindChoice(ppdFindOption(ppd.get(), "PageRegion"), keyword.c_str()),
                      nullptr);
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
            // Sheets in whole points, as the renderers lay pages out.
            EXPECT_EQ(size->width, std::round(size->width));
            EXPECT_EQ(size->length, std::round(size->length));
            if (paper.sName.find("_B") != std::string::npos) {
                // The page is the bleed area, from its top left corner.
                EXPECT_EQ(size->left, 0);
                EXPECT_FLOAT_EQ(size->top, size->length);
                EXPECT_LT(size->width - size->right, 0.5);
                EXPECT_LT(size->bottom, 0.5);
            } else {
                EXPECT_FLOAT_EQ(size->left, 16) << "the left margin";
                EXPECT_NEAR(size->length - size->top, 14, 1e-3) << "the top margin";
                EXPECT_GT(size->bottom, 0);
                EXPECT_LT(size->right, size->width);
            }
        }
    }
}

// Every value the function list offers is a choice, and every choice a
// value the function list offers (and the settings library knows).
TEST(Ppd, ChoicesAreTheFunctionListsValues) {
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const Ppd ppd = OpenPpd(model);
        std::map<std::string, std::string> unclaimed = SettingsOf(ppd.get());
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
                EXPECT_EQ(unclaimed.erase(f.sKey + "=" + value), 1u) << "no choice sets " << value;
            }
        }
        EXPECT_TRUE(unclaimed.empty())
            << unclaimed.begin()->first << " is not in the function list";
        EXPECT_EQ(ppdFindOption(ppd.get(), "InputSlot") != nullptr,
                  family::OffersPaperSource(model))
            << "only a model with a second tray has a paper source";
        ResetRcInfo();
        for (const auto& [setting, choice] : SettingsOf(ppd.get())) {
            const std::string key = setting.substr(0, setting.find('='));
            const std::string value = setting.substr(setting.find('=') + 1);
            int index = -1;
            for (int i = 0; i < kItemCount; ++i) {
                if (key == GetRcInfo()->pItems[i].pszKey) index = i;
            }
            ASSERT_GE(index, 0) << key;
            if (GetParamType(index, GetRcInfo()) == kKindSelection) {
                EXPECT_EQ(SetSelectionParam(index, value.c_str(), GetRcInfo(), 0), 0) << setting;
            }
        }
    }
}

TEST(Ppd, DefaultsAreTheDefaultResourceFile) {
    for (const std::string& model : Models()) {
        SCOPED_TRACE(model);
        const Ppd ppd = OpenPpd(model);
        ppdMarkDefaults(ppd.get());
        std::set<std::string> defaults;
        for (ppd_option_t* o = ppdFirstOption(ppd.get()); o != nullptr;
             o = ppdNextOption(ppd.get())) {
            if (std::string(o->keyword) == "PageRegion") continue;  // PageSize's twin
            ppd_choice_t* c = ppdFindMarkedChoice(ppd.get(), o->keyword);
            ASSERT_NE(c, nullptr) << o->keyword;
            const std::string spec = std::string(o->keyword) + "." + c->choice;
            ppd_attr_t* a = ppdFindAttr(ppd.get(), "QnSetting", spec.c_str());
            ASSERT_NE(a, nullptr) << spec;
            defaults.insert(a->value);
        }
        std::size_t checked = 0;
        for (const std::string& line : Lines(ModelFilePath(model, "rc"))) {
            const std::string key = line.substr(0, line.find('='));
            if (key == "Copies" || key == "Language" || key == "Resolution" ||
                line.starts_with("[") ||
                (key == "PaperSource" && !family::OffersPaperSource(model))) {
                continue;
            }
            EXPECT_EQ(defaults.count(line), 1u) << line << " is not the PPD's default";
            ++checked;
        }
        EXPECT_EQ(checked, defaults.size());
    }
}

// What the chain renders for a choice, as CUPS interprets the PPD.
cups_page_header2_t Interpret(ppd_file_t* ppd, const std::string& options) {
    ppdMarkDefaults(ppd);
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    cupsMarkOptions(ppd, count, parsed);
    cupsFreeOptions(count, parsed);
    cups_page_header2_t header;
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
        {"print-quality=4", 300, CUPS_CSPACE_RGB, 24, "Fast"},
        {"print-quality=5 print-color-mode=monochrome", 600, CUPS_CSPACE_SW, 8, "Highest"},
        {"", 300, CUPS_CSPACE_RGB, 24, "Fast"},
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
