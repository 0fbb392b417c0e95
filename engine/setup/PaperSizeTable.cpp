// The papers the printer knows, with their size codes and sizes in 1/120
// inch. Searched in this order; "B5" is listed twice and only the first row
// (code 34) can be found by name.
#include "engine/setup/PrintSettings.h"

namespace qn {

const std::array<PaperSizeRow, kPaperSizeRows> PaperSizeTable = {{
    // name                     code  height width
    {"PhotoL", 272, 600, 420},
    {"EnvMonarch", 37, 900, 465},
    {"PostCard", 43, 698, 471},
    {"PostC4x6", 265, 720, 480},
    {"EnvYou4", 91, 1106, 495},
    {"Env10", 20, 1140, 495},
    {"A6", 70, 698, 496},
    {"EnvDL", 27, 1040, 520},
    {"Photo2L", 273, 840, 600},
    {"IndexC5x8", 266, 960, 600},
    {"DoublePostCardRotated", 82, 945, 700},
    {"A5", 11, 991, 700},
    {"EnvC5", 28, 1081, 765},
    {"B5", 34, 1182, 832},
    {"B5", 13, 1215, 860},
    {"Executive", 7, 1260, 870},
    {"A4", 9, 1403, 991},
    {"Letter", 1, 1320, 1020},
    {"Legal", 5, 1680, 1020},
    {"QnA4_B", 9, 1446, 1035},
    {"QnLetter_B", 1, 1363, 1063},
    {"QnA6_B", 70, 741, 541},
    {"QnPostC4x6_B", 265, 763, 523},
    {"QnIndexC5x8_B", 266, 1003, 643},
    {"QnPhotoL_B", 272, 643, 465},
    {"QnPhoto2L_B", 273, 885, 643},
    {"QnHagaki_B", 43, 741, 515},
}};

}  // namespace qn
