// The usage text of inkconfig as a user sees it, for the golden comparisons
// of the unit and end-to-end tests. The values of Media, RResolution,
// PaperType and PaperSource are the family table's rows, in its order
// (UsageTest.ValueLinesAsPrinted holds a few of them as printed).
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

#include "family/FamilyLookups.h"

namespace qn::test {

// One value line: three spaces, the name padded to 9 characters, the label.
inline std::string UsageValueLine(const char* name, const char* label) {
    char line[128];
    std::snprintf(line, sizeof line, "   %-9s : %s\n", name, label);
    return line;
}

// The value lines of the settings whose values are rows of the family table.
template <typename Rows>
std::string FamilyValueLines(const Rows& rows) {
    std::string lines;
    for (const auto& row : rows) {
        if constexpr (std::is_pointer_v<std::decay_t<decltype(row)>>)
            lines += UsageValueLine(row->pszName, row->pszLabel);
        else
            lines += UsageValueLine(row.pszName, row.pszLabel);
    }
    return lines;
}

inline std::string UsageOptionsBeforeFeed() {
    return " -md    : Media\n" + FamilyValueLines(family::kOfferedMedia) +
           " -reso  : RResolution\n" + FamilyValueLines(family::kQualities) +
           " -bidir : BiDirPrint\n"
           "   OFF       : OFF\n"
           "   ON        : ON\n"
           " -mirro : MirrorPrint\n"
           "   OFF       : OFF\n"
           "   ON        : ON\n"
           " -pt    : PaperType\n" +
           FamilyValueLines(family::kOfferedPapers) +
           " -thick : PaperThick\n"
           "   Regular   : Regular\n"
           "   Thick     : Thick\n";
}

inline std::string UsageFeed() {
    return " -feed  : PaperSource\n" + FamilyValueLines(family::kTrays);
}

// Items that take a number show "numerical value" in place of a list of choices. The Language item
// of the resource file has no entry among these options.
inline constexpr char kUsageOptionsAfterFeed[] =
    " -copy  : Copies\n"
    "   numerical value\n"
    " -corm  : ColorOrMono\n"
    "   Mono      : Grayscale\n"
    "   Color     : Color\n"
    " -collate : Collate\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -doc   : Document\n"
    "   Photo     : Photo\n"
    "   Graphics  : Graphics\n"
    "   Custom    : Custom\n"
    " -cm    : ColorMatch\n"
    "   Natural   : Natural\n"
    "   Vivid     : Vivid\n"
    "   None      : None\n"
    " -ht    : HalfTone\n"
    "   Diffusion : Diffusion\n"
    "   Dither    : Dither\n"
    " -ce    : ColorEnhance\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -sd    : SlowDrying\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -brit  : Brightness\n"
    "   numerical value\n"
    " -cont  : Contrast\n"
    "   numerical value\n"
    " -red   : RedKey\n"
    "   numerical value\n"
    " -green : GreenKey\n"
    "   numerical value\n"
    " -blue  : BlueKey\n"
    "   numerical value\n";

// The head lines: paths from `dirName`, "Usage on" with the printer name.
inline std::string UsageHead(const std::string& root, const std::string& dirName,
                             const std::string& printerName, const std::string& progname) {
    // `dirName` appears twice in each path: root "/r" and directory "qx121" give
    // "/r/qx121/inf/qnqx121func". It is separate from `printerName` because the display name QX121
    // is stored under the lower-case directory.
    return "function list : " + root + "/" + dirName + "/inf/qn" + dirName + "func\n" +
           "resource file : " + root + "/" + dirName + "/inf/qn" + dirName + "rc\n" + "\n" +
           "Usage on " + printerName + ":\n" + progname + " <[option command] [setting]>...\n";
}

// The full option list, with or without the -feed block.
inline std::string UsageOptions(bool bFeed) {
    return UsageOptionsBeforeFeed() + (bFeed ? UsageFeed() : "") + kUsageOptionsAfterFeed;
}

}  // namespace qn::test
