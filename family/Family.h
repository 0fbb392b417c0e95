// The Quarnel QX family: every fact about its models, papers, media types,
// print qualities and trays, in one place. Everything else is made from these
// rows: the settings library's item values and model table, the engine's
// paper-size search table and "s" and "N" 05 bytes, the envelope layout,
// inkview's names of the bytes, and, through the generator in data/gen/,
// every model's function list, default resource file and paper information,
// the PPDs (their options and choices are in data/gen/ModelPpd.cpp) and the
// paper descriptions of inkconfig(1).
//
// How a consumer walks the family (include family/FamilyLookups.h, which
// brings this file and the lookups named here):
//
//   for (const Model& model : kModels)          one driver, queue or PPD per row
//     model.pszDisplayName, model.pszDirName     "QX121", "qx121" (installation directory)
//     OfferedTrays(model)                        the PaperSource values it offers; a
//                                                model with one tray offers none
//   for (const Paper* paper : kOfferedPapers)    the PaperType values, in setting order
//     paper->pszName                              the value name ("A4", "QnA4_B")
//     paper->pszPwgName                           "iso_a4_210x297mm": a borderless paper
//                                                 carries its bordered twin's name
//     IsBorderless(*paper), BorderedTwin(*paper)  its twin: same code, name without "_B"
//     paper->wWidth120, paper->wHeight120         the sheet in 1/120 inch (borderless:
//                                                 the bleed area printed on)
//     PrintableWidthDots(*paper), ...HeightDots   the printable area in 600-dpi dots,
//                                                 placed kMarginLeftPt and kMarginTopPt
//                                                 from the sheet's left and top edges
//                                                 (borderless: from its corner)
//   for (const MediaType* media : kOfferedMedia) the Media values
//     media->pszName, media->pszIppType           "Glossy", "photographic-glossy"
//   for (const Quality& quality : kQualities)    the RResolution values
//     quality.nPageDpi                            the resolution of the pages the filter
//                                                 takes at that quality
//     quality.nDotsAcross, nDotsDown, nPasses     what the printer makes of them
//     quality.nIppPrintQuality                    the IPP print-quality it stands for
//   for (const NumberRange& range : kNumberRanges)  Copies and the colour adjustments
//
// Every model offers every paper, media type and quality, and every value of
// the other setting items; the models differ only in their trays.
//
// A Printer Application makes one driver per model from this: its media
// sizes are the offered papers' PWG names (a borderless twin adds borderless
// printing, zero margins, to its bordered paper's size; bordered papers have
// the margins above and the bottom and right margins the printable area
// leaves), its media types the offered media's IPP keywords, its media
// sources the IPP sources of OfferedTrays (none for a model with a single
// tray, which needs no choice), its resolutions the qualities' page
// resolutions, and print-quality draft and high the qualities that name
// them. A job's settings are then the value names of the rows (PaperType,
// Media, RResolution, PaperSource) in the resource file the filter reads.
//
// Rows are added at the end of their table (a paper takes the next number of
// the printer's size search): the rows the printer's documentation publishes
// keep their positions, which family/PublishedTables.cpp holds against the
// published tables. docs/ADDING.md is the checklist.
#pragma once

#include <array>
#include <cstdint>

namespace qn::family {

inline constexpr const char* kMake = "Quarnel";
// The command set of the printer's IEEE 1284 device ID.
inline constexpr const char* kCommandSet = "QXRASTER";

// ---------------------------------------------------------------------------
// Models. The model table of the settings library keeps this order: lookups
// take the first row that matches.

struct Model {
    const char* pszDisplayName;  // "QX121": the resource file's header, the printer's name
    const char* pszDirName;      // "qx121": installation directory, inkconfig's program name
    std::uint8_t nTrays;         // paper trays; with more than one, PaperSource is offered
};

// clang-format off
inline constexpr auto kModels = std::to_array<Model>({
    {"QX101", "qx101", 1}, {"QX102", "qx102", 1}, {"QX103", "qx103", 1}, {"QX104", "qx104", 1},
    {"QX105", "qx105", 1}, {"QX106", "qx106", 1}, {"QX107", "qx107", 1}, {"QX108", "qx108", 1},
    {"QX109", "qx109", 1}, {"QX110", "qx110", 1}, {"QX111", "qx111", 1}, {"QX112", "qx112", 1},
    {"QX113", "qx113", 1}, {"QX114", "qx114", 1}, {"QX115", "qx115", 1}, {"QX116", "qx116", 1},
    {"QX117", "qx117", 1}, {"QX118", "qx118", 1}, {"QX119", "qx119", 1}, {"QX120", "qx120", 1},
    {"QX121", "qx121", 2}, {"QX122", "qx122", 1}, {"QX123", "qx123", 1}, {"QX124", "qx124", 1},
    {"QX125", "qx125", 1}, {"QX126", "qx126", 1}, {"QX127", "qx127", 1}, {"QX128", "qx128", 1},
    {"QX129", "qx129", 1}, {"QX130", "qx130", 1}, {"QX131", "qx131", 1}, {"QX132", "qx132", 1},
    {"QX133", "qx133", 1}, {"QX134", "qx134", 1}, {"QX135", "qx135", 1}, {"QX136", "qx136", 1},
    {"QX137", "qx137", 1}, {"QX138", "qx138", 1}, {"QX139", "qx139", 1}, {"QX140", "qx140", 1},
    {"QX141", "qx141", 1},
});
// clang-format on

// ---------------------------------------------------------------------------
// Papers, in the order of the PaperType values (the usage text, the function
// lists, the paper information and the PPDs list them so). A name ending in
// "_B" is the borderless twin of the bordered paper with the same code.

struct Paper {
    const char* pszName;         // PaperType value name; for a size only the printer knows,
                                 // its name in the printer's size search
    const char* pszLabel;        // the usage text's label; null: no setting offers the paper
    std::uint16_t wCode;         // printer paper-size code
    std::int16_t wWidth120;      // sheet width, 1/120 inch (borderless: the bleed area)
    std::int16_t wHeight120;     // sheet height, 1/120 inch
    std::int16_t nSearchRank;    // 1-based place in the printer's size search
    const char* pszDescription;  // paper information and print dialogs: "A4 210 x 297 mm"
    const char* pszPpdKeyword;   // PPD PageSize keyword: "A4", "A4.Borderless"
    const char* pszPwgName;      // PWG self-describing media name
};

// clang-format off
inline constexpr auto kPapers = std::to_array<Paper>({
    // name                   label                        code  width height rank  description                              PPD keyword               PWG media name
    {"A4",                    "A4",                          9,   991, 1403, 17, "A4 210 x 297 mm",                       "A4",                     "iso_a4_210x297mm"},
    {"QnA4_B",                "A4 (Borderless)",             9,  1035, 1446, 20, "A4 (Borderless) 210 x 297 mm",          "A4.Borderless",          "iso_a4_210x297mm"},
    {"Letter",                "Letter",                      1,  1020, 1320, 18, "Letter 8.5 x 11 in",                    "Letter",                 "na_letter_8.5x11in"},
    {"QnLetter_B",            "Letter (Borderless)",         1,  1063, 1363, 21, "Letter (Borderless) 8.5 x 11 in",       "Letter.Borderless",      "na_letter_8.5x11in"},
    {"Legal",                 "Legal",                       5,  1020, 1680, 19, "Legal 8.5 x 14 in",                     "Legal",                  "na_legal_8.5x14in"},
    {"Executive",             "Executive",                   7,   870, 1260, 16, "Executive 7.25 x 10.5 in",              "Executive",              "na_executive_7.25x10.5in"},
    {"B5",                    "JIS B5",                     13,   860, 1215, 15, "JIS B5 182 x 257 mm",                   "B5",                     "jis_b5_182x257mm"},
    // The printer's ISO B5. It comes first in the size search under the same
    // name, so the B5 setting prints with its code.
    {"B5",                    nullptr,                      34,   832, 1182, 14, nullptr,                                 nullptr,                  "iso_b5_176x250mm"},
    {"A5",                    "A5",                         11,   700,  991, 12, "A5 148 x 210 mm",                       "A5",                     "iso_a5_148x210mm"},
    {"A6",                    "A6",                         70,   496,  698,  7, "A6 105 x 148 mm",                       "A6",                     "iso_a6_105x148mm"},
    {"QnA6_B",                "A6 (Borderless)",            70,   541,  741, 22, "A6 (Borderless) 105 x 148 mm",          "A6.Borderless",          "iso_a6_105x148mm"},
    {"PostC4x6",              "Photo",                     265,   480,  720,  4, "Photo 4 x 6 in",                        "4x6",                    "na_index-4x6_4x6in"},
    {"QnPostC4x6_B",          "Photo (Borderless)",        265,   523,  763, 23, "Photo (Borderless) 4 x 6 in",           "4x6.Borderless",         "na_index-4x6_4x6in"},
    {"IndexC5x8",             "Index Card",                266,   600,  960, 10, "Index Card 5 x 8 in",                   "5x8",                    "na_index-5x8_5x8in"},
    {"QnIndexC5x8_B",         "Index Card (Borderless)",   266,   643, 1003, 24, "Index Card (Borderless) 5 x 8 in",      "5x8.Borderless",         "na_index-5x8_5x8in"},
    {"PhotoL",                "Photo L",                   272,   420,  600,  1, "Photo L 89 x 127 mm",                   "3.5x5",                  "oe_photo-l_3.5x5in"},
    {"QnPhotoL_B",            "Photo L (Borderless)",      272,   465,  643, 25, "Photo L (Borderless) 89 x 127 mm",      "3.5x5.Borderless",       "oe_photo-l_3.5x5in"},
    {"Photo2L",               "Photo 2L",                  273,   600,  840,  9, "Photo 2L 127 x 178 mm",                 "5x7",                    "na_5x7_5x7in"},
    {"QnPhoto2L_B",           "Photo 2L (Borderless)",     273,   643,  885, 26, "Photo 2L (Borderless) 127 x 178 mm",    "5x7.Borderless",         "na_5x7_5x7in"},
    {"PostCard",              "Postcard 1",                 43,   471,  698,  3, "Postcard 1 100 x 148 mm",               "Postcard",               "jpn_hagaki_100x148mm"},
    {"QnHagaki_B",            "Postcard 1 (Borderless)",    43,   515,  741, 27, "Postcard 1 (Borderless) 100 x 148 mm",  "Postcard.Borderless",    "jpn_hagaki_100x148mm"},
    {"DoublePostCardRotated", "Postcard 2 (Double)",        82,   700,  945, 11, "Postcard 2 (Double) 148 x 200 mm",      "DoublePostcardRotated",  "jpn_oufuku_148x200mm"},
    {"EnvC5",                 "C5 Envelope",                28,   765, 1081, 13, "C5 Envelope 162 x 229 mm",              "EnvC5",                  "iso_c5_162x229mm"},
    {"EnvDL",                 "DL Envelope",                27,   520, 1040,  8, "DL Envelope 110 x 220 mm",              "EnvDL",                  "iso_dl_110x220mm"},
    {"Env10",                 "Com-10",                     20,   495, 1140,  6, "Com-10 Envelope 4.125 x 9.5 in",        "Env10",                  "na_number-10_4.125x9.5in"},
    {"EnvMonarch",            "Monarch",                    37,   465,  900,  2, "Monarch Envelope 3.875 x 7.5 in",       "EnvMonarch",             "na_monarch_3.875x7.5in"},
    {"EnvYou4",               "JE4 Envelope",               91,   495, 1106,  5, "JE4 Envelope 105 x 235 mm",             "EnvYou4",                "jpn_you4_105x235mm"},
});
// clang-format on

// Where a paper's printable area lies, the same for every paper: bordered
// papers are printed inside margins of these many points from the sheet's
// left and top edges, and their printable area is this many 600-dpi dots
// narrower and shorter than the sheet (A4: 4760 by 6779 dots). A borderless
// paper's printable area is its whole bleed area.
inline constexpr int kMarginLeftPt = 16;
inline constexpr int kMarginTopPt = 14;
inline constexpr int kBorderedTrimDotsX = 195;
inline constexpr int kBorderedTrimDotsY = 236;

// ---------------------------------------------------------------------------
// The printer's paper-size codes with the byte of the "s" command, in the
// printer's order. Codes without a paper above are sizes of other members of
// the family that the command stream still knows.

struct PaperCode {
    std::uint16_t wCode;     // printer paper-size code
    std::uint8_t bSizeByte;  // "s" (73) parameter byte
    bool bEnvelopeLayout;    // on plain paper, printed with the envelope pass layout
};

// clang-format off
inline constexpr auto kPaperCodes = std::to_array<PaperCode>({
    {1, 0x00, false},   {275, 0x00, false}, {9, 0x01, false},   {274, 0x01, false},
    {5, 0x02, false},   {7, 0x03, false},   {13, 0x04, false},  {34, 0x05, true},
    {28, 0x06, true},   {11, 0x07, false},  {88, 0x08, false},  {27, 0x0A, true},
    {70, 0x0B, false},  {276, 0x0B, false}, {20, 0x0C, true},   {37, 0x0D, true},
    {263, 0x0E, false}, {267, 0x0E, false}, {262, 0x0F, false}, {264, 0x10, false},
    {43, 0x11, false},  {277, 0x11, false}, {30, 0x12, true},   {266, 0x13, false},
    {281, 0x13, false}, {265, 0x14, false}, {280, 0x14, false}, {91, 0x15, true},
    {73, 0x16, true},   {272, 0x18, false}, {278, 0x18, false}, {273, 0x19, false},
    {279, 0x19, false}, {82, 0x1A, false},
});
// clang-format on

// ---------------------------------------------------------------------------
// Media types: first those the Media setting offers, in its order, then the
// printer's other media types by code. The engine works with the media type
// code; the Media setting's inner number selects it.

struct MediaType {
    std::int16_t nTypeCode;      // EngineContext::nMediaType
    std::uint8_t bMediaByte;     // "N" 05 parameter byte
    std::int16_t nInner;         // the Media inner number that selects it; -1: none
    const char* pszName;         // Media value name; null: no setting offers it
    const char* pszLabel;        // the usage text's label
    const char* pszDialogLabel;  // print dialogs
    const char* pszIppType;      // IPP media-type keyword
};

// clang-format off
inline constexpr auto kMediaTypes = std::to_array<MediaType>({
    // code byte inner name              label                                 dialog label                  IPP media-type
    {0,  0x00,  0, "Plain",          "Plain Paper",                        "Plain Paper",                "stationery"},
    {1,  0x01,  1, "Inkjet",         "Inkjet Paper",                       "Inkjet Paper",               "stationery-inkjet"},
    {9,  0x05,  5, "QuarnelGlossy",  "Quarnel Premium Glossy Photo Paper", "Quarnel Glossy Photo Paper", "photographic-high-gloss"},
    {3,  0x02,  2, "Glossy",         "Photo Paper",                        "Glossy Photo Paper",         "photographic-glossy"},
    {4,  0x04,  3, "Transparencies", "Transparencies",                     "Transparency Film",          "transparency"},
    {2,  0x02, -1, nullptr, nullptr, nullptr, nullptr},
    {5,  0x04, -1, nullptr, nullptr, nullptr, nullptr},
    {7,  0x03, -1, nullptr, nullptr, nullptr, nullptr},
    {10, 0x06, -1, nullptr, nullptr, nullptr, nullptr},
    {11, 0x07, -1, nullptr, nullptr, nullptr, nullptr},
    {12, 0x0C,  6, nullptr, nullptr, nullptr, nullptr},
    {13, 0x08,  7, nullptr, nullptr, nullptr, nullptr},
});
// clang-format on

// A media type code or inner number without a row: plain paper's, with the
// media byte 00.
inline constexpr std::int16_t kDefaultMediaType = 0;
inline constexpr std::uint8_t kDefaultMediaByte = 0x00;

// ---------------------------------------------------------------------------
// Print qualities: the RResolution values, in their order. The inner number
// is the resolution index of the engine.

struct Quality {
    const char* pszName;            // RResolution value name
    const char* pszLabel;           // the usage text's label
    std::int16_t nInner;            // resolution index
    std::uint16_t wBaseMode;        // print-mode code of the quality (class and variant)
    std::int16_t nPageDpi;          // the pages the filter takes: dots per inch across and down
    std::int16_t nDotsAcross;       // dots the printer sets per inch across a line
    std::int16_t nDotsDown;         // printed lines per inch
    std::uint8_t nPasses;           // passes of the head over every printed line
    std::uint8_t nIppPrintQuality;  // IPP print-quality it stands for (3 draft, 4 normal,
                                    // 5 high); 0 none
    const char* pszDialogLabel;     // print dialogs: the printed resolution and the passes
};

// clang-format off
inline constexpr auto kQualities = std::to_array<Quality>({
    // name      label          inner mode   page  across down passes IPP dialog label
    {"Draft",   "Fast",        0, 0x107, 150,  600,  150, 1, 3, "Draft (150 dpi)"},
    {"Fast",    "Fast Normal", 1, 0x205, 300,  600,  300, 1, 0, "Fast (300 dpi)"},
    {"Normal",  "Normal",      2, 0x300, 600,  600,  600, 1, 4, "Normal (600 dpi)"},
    {"Fine",    "Fine",        3, 0x500, 600, 1200, 1200, 1, 0, "Fine (1200 dpi)"},
    {"Photo",   "Photo",       4, 0x600, 600, 1200, 1200, 2, 0, "Photo (1200 dpi, 2 passes)"},
    {"Highest", "Highest",     5, 0x700, 600, 1200, 1200, 5, 5, "Highest (1200 dpi, 5 passes)"},
});
// clang-format on

// ---------------------------------------------------------------------------
// Paper trays: the PaperSource values. The automatic choice comes first, then
// one row per tray; a model with N trays offers the first N + 1 rows.

struct Tray {
    const char* pszName;           // PaperSource value name
    const char* pszLabel;          // the usage text's label
    std::int16_t nInner;           // 0 automatic, else the tray's number
    const char* pszDialogKeyword;  // PPD InputSlot keyword
    const char* pszDialogLabel;    // print dialogs
    const char* pszIppSource;      // IPP media-source keyword
};

// clang-format off
inline constexpr auto kTrays = std::to_array<Tray>({
    {"AUTO",  "AutoSelect", 0, "Auto",  "Automatic", "auto"},
    {"Tray1", "Tray1",      1, "Tray1", "Tray 1",    "tray-1"},
    {"Tray2", "Tray2",      2, "Tray2", "Tray 2",    "tray-2"},
});
// clang-format on

// ---------------------------------------------------------------------------
// The ranges every model offers for the numerical settings, by resource-file
// key.

struct NumberRange {
    const char* pszKey;
    std::int16_t nMin;
    std::int16_t nMax;
};

inline constexpr auto kNumberRanges = std::to_array<NumberRange>({
    {"Copies", 1, 99},
    {"Brightness", -50, 50},
    {"Contrast", -50, 50},
    {"RedKey", -50, 50},
    {"GreenKey", -50, 50},
    {"BlueKey", -50, 50},
});

}  // namespace qn::family
