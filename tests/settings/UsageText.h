// The usage text of inkconfig as a user sees it, for the golden comparisons
// of the unit and end-to-end tests.
#pragma once

#include <string>

namespace qn::test {

// The list is cut in three so that UsageOptions can leave out the middle block. Each value line
// has the setting name on the left and its description on the right, and the two can mislead:
// Draft is described as "Fast", and Fast as "Fast Normal". Option names are padded to six
// characters and value names to nine; longer ones such as "-collate" or "QuarnelGlossy" are not
// cut and push the colon to the right.
inline constexpr char kUsageOptionsBeforeFeed[] =
    " -md    : Media\n"
    "   Plain     : Plain Paper\n"
    "   Inkjet    : Inkjet Paper\n"
    "   QuarnelGlossy : Quarnel Premium Glossy Photo Paper\n"
    "   Glossy    : Photo Paper\n"
    "   Transparencies : Transparencies\n"
    " -reso  : RResolution\n"
    "   Draft     : Fast\n"
    "   Fast      : Fast Normal\n"
    "   Normal    : Normal\n"
    "   Fine      : Fine\n"
    "   Photo     : Photo\n"
    "   Highest   : Highest\n"
    " -bidir : BiDirPrint\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -mirro : MirrorPrint\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -pt    : PaperType\n"
    "   A4        : A4\n"
    "   QnA4_B    : A4 (Borderless)\n"
    "   Letter    : Letter\n"
    "   QnLetter_B : Letter (Borderless)\n"
    "   Legal     : Legal\n"
    "   Executive : Executive\n"
    "   B5        : JIS B5\n"
    "   A5        : A5\n"
    "   A6        : A6\n"
    "   QnA6_B    : A6 (Borderless)\n"
    "   PostC4x6  : Photo\n"
    "   QnPostC4x6_B : Photo (Borderless)\n"
    "   IndexC5x8 : Index Card\n"
    "   QnIndexC5x8_B : Index Card (Borderless)\n"
    "   PhotoL    : Photo L\n"
    "   QnPhotoL_B : Photo L (Borderless)\n"
    "   Photo2L   : Photo 2L\n"
    "   QnPhoto2L_B : Photo 2L (Borderless)\n"
    "   PostCard  : Postcard 1\n"
    "   QnHagaki_B : Postcard 1 (Borderless)\n"
    "   DoublePostCardRotated : Postcard 2 (Double)\n"
    "   EnvC5     : C5 Envelope\n"
    "   EnvDL     : DL Envelope\n"
    "   Env10     : Com-10\n"
    "   EnvMonarch : Monarch\n"
    "   EnvYou4   : JE4 Envelope\n"
    " -thick : PaperThick\n"
    "   Regular   : Regular\n"
    "   Thick     : Thick\n";

// This block belongs between PaperThick and Copies. Of the names tried in the usage test, those
// that lead to the directory qx121 print it.
inline constexpr char kUsageFeed[] =
    " -feed  : PaperSource\n"
    "   AUTO      : AutoSelect\n"
    "   Tray1     : Tray1\n"
    "   Tray2     : Tray2\n";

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
    // The first part has to become a std::string, since character arrays cannot be joined with a
    // plus sign.
    return std::string(kUsageOptionsBeforeFeed) + (bFeed ? kUsageFeed : "") +
           kUsageOptionsAfterFeed;
}

}  // namespace qn::test
