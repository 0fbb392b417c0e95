// Writes inkconfig(1) from its template and a table of the options made from
// the same sources the program uses: the settings library's item table
// (options, keys, setting names, labels), every model's function list and
// default resource file read with the program's own readers (which settings
// each model offers, the ranges of its numbers, the defaults), and the family
// table's descriptions of the papers.
//
// Usage: gen_inkconfig_page TEMPLATE OUT MODELS_DIR
//   MODELS_DIR holds <dir>/inf/qn<dir>func and qn<dir>rc for every model.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Roff.h"
#include "config/InkConfig.h"
#include "family/FamilyLookups.h"
#include "src_header/qnfiletool.h"

namespace qn::man {
namespace {

// What each setting does, in a line (the item table holds only names).
const std::map<std::string, std::string> kMeaning = {
    {"Media", "the paper the job prints on"},
    {"RResolution",
     "the print resolution: Draft 150 and Fast 300 dots per inch, Normal 600; Fine, Photo and "
     "Highest take 600-dpi pages and print 1200 dots per inch in one, two and five passes a line"},
    {"BiDirPrint", "ON prints while the head moves either way, OFF in one direction only"},
    {"MirrorPrint", "ON prints the page mirrored, every line right to left"},
    {"PaperType", "the paper size; the _B sizes print borderless"},
    {"PaperThick",
     "the paper's thickness (kept in the resource file; the print does not depend on it)"},
    {"PaperSource", "the paper tray"},
    {"Copies", "the copies of every page"},
    {"ColorOrMono", "colour, or grey with the black ink"},
    {"Collate",
     "ON prints each page once and leaves the copies to the spooler; OFF prints every "
     "page that many times in a row"},
    {"Document",
     "the kind of page: Photo halftones by error diffusion, Graphics by ordered dither, Custom as "
     "HalfTone says"},
    {"ColorMatch",
     "colour matching: the Natural or the Vivid rendering, or None for the page's colours as they "
     "are"},
    {"HalfTone", "the halftoning of Custom documents"},
    {"ColorEnhance",
     "ON lets Brightness, Contrast and the three colour keys act; OFF leaves them out"},
    {"SlowDrying",
     "for paper that dries slowly: plain paper is then halftoned by error diffusion and takes its "
     "own colour profile"},
    {"Brightness", "lighter (above 0) or darker, with ColorEnhance ON"},
    {"Contrast", "more contrast (above 0) or less, with ColorEnhance ON"},
    {"RedKey", "more red (above 0) or less, with ColorEnhance ON"},
    {"GreenKey", "more green (above 0) or less, with ColorEnhance ON"},
    {"BlueKey", "more blue (above 0) or less, with ColorEnhance ON"},
};

// The match covers the whole line with its line feed, so the template must hold this line exactly,
// trailing spaces included.
constexpr char kMarker[] = ".\\\" The option table goes here.\n";

// What the models say about one item: per setting (or range, or default)
// the models that give it.
struct ItemFacts {
    // Indexed like the item's ppszValue; it has no entries for an item that takes a number.
    std::vector<std::set<std::string>> aOffered;             // per setting: models offering it
    // Keyed by the printed text, so models with the same limits gather under one key and share one
    // sentence in the page.
    std::map<std::string, std::set<std::string>> aRanges;    // "1 to 99" -> models
    std::map<std::string, std::set<std::string>> aDefaults;  // setting -> models
};

// Names come out in the set's sorted order, not in the order the models were read.
std::string ModelList(const std::set<std::string>& models) {
    std::string out;
    std::size_t n = 0;
    for (const std::string& m : models) {
        out += m;
        // n counts the names already written. With three models, n is 1 after the first and gives
        // ", ", 2 after the second and gives " and ", and 3 after the last, which adds nothing:
        // "QX101, QX102 and QX103".
        if (++n < models.size()) out += n + 1 == models.size() ? " and " : ", ";
    }
    return out;
}

// " (QX121 only)" when not every model has it, "" when all do.
std::string Only(const std::set<std::string>& models) {
    // Comparing sizes is enough because the sets hold display names from ModelTable, which are all
    // different.
    if (models.size() == static_cast<std::size_t>(kModelCount)) return "";
    return " (" + ModelList(models) + " only)";
}

// Loads each model in turn into the one shared record and copies what it says into facts, whose
// index is the item's index in that record. On failure it returns at once, with facts partly
// filled and the record still holding that model's data.
bool ReadModels(const std::string& modelsDir, std::vector<ItemFacts>& facts) {
    facts.assign(static_cast<std::size_t>(GetRcInfo()->nItemCount), {});
    for (int m = 0; m < kModelCount; ++m) {
        const std::string dir = ModelTable[static_cast<std::size_t>(m)].pszDirName;
        const std::string name = ModelTable[static_cast<std::size_t>(m)].pszDisplayName;
        const std::string inf = modelsDir + "/" + dir + "/inf/qn" + dir;
        // Without this, choices and limits left by the previous model could be counted as this
        // one's.
        ResetRcInfo();
        RcInfo* rc = GetRcInfo();
        if (LoadFuncFile((inf + "func").c_str(), rc) != 0 ||
            LoadRcFile((inf + "rc").c_str(), rc) != 0)
            return false;
        for (int i = 0; i < rc->nItemCount; ++i) {
            const ParamItem& item = rc->pItems[i];
            ItemFacts& f = facts[static_cast<std::size_t>(i)];
            // A count of zero or less gives no entries. For the same count the resize keeps the
            // names that earlier models have put in.
            f.aOffered.resize(static_cast<std::size_t>(std::max<int>(item.nCount, 0)));
            if (item.nCount <= 0) {
                // Limits that are both 0 count as no range, so OfferingModels will not list this
                // model for the item.
                if (item.nMin != 0 || item.nMax != 0)
                    f.aRanges[std::to_string(item.nMin) + " to " + std::to_string(item.nMax)]
                        .insert(name);
                f.aDefaults[std::to_string(item.nValue)].insert(name);
                continue;
            }
            bool any = false;
            for (int v = 0; v < item.nCount; ++v)
                if (item.bEnable[static_cast<std::size_t>(v)] == 1) {
                    f.aOffered[static_cast<std::size_t>(v)].insert(name);
                    any = true;
                }
            // A model that enables none of the settings gives no default either. The index is
            // tested because a negative one has no name to look up; SetSelectionParam, for one,
            // leaves -1 after refusing a setting.
            if (any && item.nIndex >= 0) f.aDefaults[item.ppszValue[item.nIndex]].insert(name);
        }
    }
    // OptionTable reads the same record next, and should not start from the state of the last
    // model.
    ResetRcInfo();
    return true;
}

// The models that offer an item at all.
std::set<std::string> OfferingModels(const ParamItem& item, const ItemFacts& f) {
    std::set<std::string> models;
    // A number has no settings to be enabled, so having a range is what counts as offering it.
    if (item.nCount <= 0) {
        for (const auto& [range, who] : f.aRanges) models.insert(who.begin(), who.end());
        return models;
    }
    for (const auto& who : f.aOffered) models.insert(who.begin(), who.end());
    return models;
}

// The text starts with a space so that it can follow a label directly; it is empty when no model
// has this default.
std::string DefaultText(const ItemFacts& f, const std::string& value) {
    const auto it = f.aDefaults.find(value);
    if (it == f.aDefaults.end()) return "";
    return it->second.size() == static_cast<std::size_t>(kModelCount)
               ? " (the default)"
               : " (the default of " + ModelList(it->second) + ")";
}

std::string OptionTable(const std::vector<ItemFacts>& facts) {
    const RcInfo* rc = GetRcInfo();
    std::string out;
    for (int i = 0; i < rc->nItemCount; ++i) {
        const ParamItem& item = rc->pItems[i];
        if (item.pszOption == nullptr) continue;  // Language: not set from the command line
        const ItemFacts& f = facts[static_cast<std::size_t>(i)];
        const std::set<std::string> models = OfferingModels(item, f);
        const bool number = item.nCount <= 0;
        out += ".TP\n.BI \"" + RoffText(item.pszOption) + " \" " + (number ? "number" : "setting") +
               "\n";
        const auto meaning = kMeaning.find(item.pszKey);
        out += "Sets \\fB" + RoffText(item.pszKey) + "\\fP" + RoffText(Only(models)) +
               (meaning != kMeaning.end() ? ": " + RoffText(meaning->second) : std::string()) +
               ".\n";
        if (number) {
            for (const auto& [range, who] : f.aRanges)
                out += "A whole number from " + RoffText(range) + RoffText(Only(who)) + ".\n";
            for (const auto& [value, who] : f.aDefaults)
                out += "The default is " + RoffText(value) +
                       (who.size() == static_cast<std::size_t>(kModelCount)
                            ? std::string()
                            : RoffText(" on " + ModelList(who))) +
                       ".\n";
            continue;
        }
        out += ".RS\n.PD 0\n";
        for (int v = 0; v < item.nCount; ++v) {
            const auto& who = f.aOffered[static_cast<std::size_t>(v)];
            // The label the usage text shows, or the paper's own description.
            const family::Paper* paper =
                i == kParamPaperType ? family::FindOfferedPaper(item.ppszValue[v]) : nullptr;
            const std::string label =
                paper != nullptr ? paper->pszDescription : std::string(item.ppszLabel[v]);
            std::string body =
                label != item.ppszValue[v] ? "\\(lq" + RoffText(label) + "\\(rq" : "";
            std::string notes = DefaultText(f, item.ppszValue[v]);
            if (who.empty())
                notes += " (no model offers it)";
            else if (who.size() != models.size())
                notes += Only(who);
            if (body.empty() && !notes.empty()) notes.erase(0, 1);  // no space before it
            body += RoffText(notes);
            out += ".TP 16\n.B " + RoffText(item.ppszValue[v]) + "\n" +
                   (body.empty() ? "\\&" : body) + "\n";
        }
        out += ".PD\n.RE\n";
    }
    return out;
}

}  // namespace
}  // namespace qn::man

int main(int argc, char** argv) {
    using namespace qn::man;
    if (argc != 4) {
        std::fputs("usage: gen_inkconfig_page TEMPLATE OUT MODELS_DIR\n", stderr);
        return 2;
    }
    std::string page;
    if (!ReadText(argv[1], page)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<ItemFacts> facts;
    if (!ReadModels(argv[3], facts)) return 1;  // the reader has named the file
    const std::size_t at = page.find(kMarker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "%s has no line %s", argv[1], kMarker);
        return 1;
    }
    page.replace(at, sizeof kMarker - 1, OptionTable(facts));
    return WritePage(argv[2], page) ? 0 : 1;
}
