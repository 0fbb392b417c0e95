// The calibrated data of the built-in tables and the model that fills in
// every node between them (see ColorModel.h).
#include "tools/gen/colortables/ColorModel.h"

#include <algorithm>
#include <cmath>

namespace qn::gen {
namespace {

// Grey axis of the diffusion tables: colour inks balanced for a neutral,
// black taking over from the middle tones down to pure black.
const std::vector<Knot> kGcrCyan = {{0, 0}, {2, 580}, {4, 576}, {6, 489}, {8, 368}, {16, 0}};
// Magenta and yellow share one ramp, which stays below cyan's at the inner knots: 473 against 576
// at node 4. A knot is a grey node, 0 black to 16 white, and an ink amount.
const std::vector<Knot> kGcrMagentaYellow = {{0, 0},   {2, 462}, {4, 473},
                                             {6, 419}, {8, 319}, {16, 0}};
// The two zero knots make the segment from node 8 to node 16 flat, so the light half of the axis
// prints without black.
const std::vector<Knot> kGcrBlack = {{0, 1023}, {2, 795}, {4, 408}, {6, 128}, {8, 0}, {16, 0}};

// Grey axis of the dither tables: four equal amounts, rich black at the end.
const std::vector<Knot> kStackedGrey = {{0, 1023}, {4, 516}, {8, 202}, {16, 0}};

// The corner mixtures, here and below, have k at 0. The residual therefore adds no black, and a
// node's black is that of the neutral ramp at its level.
constexpr InkMix kSolidCyan{1023, 0, 0, 0}, kSolidMagenta{0, 1023, 0, 0},
    kSolidYellow{0, 0, 1023, 0};
constexpr InkMix kSolidRed{0, 1023, 1023, 0}, kSolidGreen{1023, 0, 1023, 0},
    kSolidBlue{1023, 1023, 0, 0};

// sRGB's primaries and secondaries as ink mixtures: natural matches their
// hue at a lower saturation, vivid stays close to the solid inks.
constexpr InkMix kNaturalCyan{602, 0, 87, 0}, kNaturalMagenta{150, 820, 0, 0},
    kNaturalYellow{0, 40, 860, 0};
constexpr InkMix kNaturalRed{0, 1023, 746, 0}, kNaturalGreen{700, 0, 820, 0},
    kNaturalBlue{900, 760, 0, 0};
constexpr InkMix kVividCyan{1023, 0, 0, 0}, kVividMagenta{80, 1023, 0, 0},
    kVividYellow{0, 20, 1023, 0};
constexpr InkMix kVividRed{0, 1023, 855, 0}, kVividGreen{1023, 0, 960, 0},
    kVividBlue{1023, 900, 0, 0};

// The braces fill TableModel by position, and the six corners have the same type: two corners
// swapped here or in a call still compile and give wrong hues. The order is cyan, magenta, yellow,
// red, green, blue.
TableModel Diffusion(const char* name, const char* role, InkMix c, InkMix m, InkMix y, InkMix r,
                     InkMix g, InkMix b, ToneLaw tone) {
    return {name, role, {kGcrCyan, kGcrMagentaYellow, kGcrMagentaYellow, kGcrBlack}, c, m, y, r, g,
            b,    tone};
}

// As Diffusion, but the four inks share one ramp, so a grey node gets equal amounts, for example
// 516 of each at node 4.
TableModel Dither(const char* name, const char* role, InkMix c, InkMix m, InkMix y, InkMix r,
                  InkMix g, InkMix b, ToneLaw tone) {
    return {name, role, {kStackedGrey, kStackedGrey, kStackedGrey, kStackedGrey}, c, m, y, r, g,
            b,    tone};
}

// The last node would be 16 * 16 = 256, which no 8-bit channel reaches, so it stands for 255; the
// last interval is thus 15 wide, from 240, and not 16.
double NodeValue(int n) {
    return n == kGrid - 1 ? 255.0 : 16.0 * n;
}

// sRGB decoding: reflectance of an encoded value 0..1.
double Linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The laws agree at the ends, 0 for no residual and 1 for a full one, and differ between them: e =
// 0.5 gives 0.5 for kDevice, about 0.64 for kNatural and about 0.79 for kVivid.
double Tone(ToneLaw law, double e) {
    switch (law) {
        case ToneLaw::kDevice:
            return e;
        case ToneLaw::kVivid:
            return 1.0 - Linear(1.0 - e);
        case ToneLaw::kNatural:
            return 1.0 - std::pow(Linear(1.0 - e), 2.0 / 3.0);
    }
    return e;
}

// The weights need not add up to 1: EvaluateNode passes weights whose sum is the strength, so a
// weak colour comes out as a scaled-down mixture.
InkMix Mix(const InkMix& a, double wa, const InkMix& b, double wb) {
    return {a.c * wa + b.c * wb, a.m * wa + b.m * wb, a.y * wa + b.y * wb, a.k * wa + b.k * wb};
}

// With both arguments in 0..1023 the result stays in that range, which a plain sum would not. A
// neutral of 400 and a residual of 341, one third of full, give 400 + 623 / 3, about 608; a
// residual of 0 leaves the neutral as it is.
double Layer(double neutral, double residual) {
    return neutral + (1023.0 - neutral) * residual / 1023.0;
}

// The clamp comes before the cast, since a value outside 16 bits would otherwise wrap around.
// Halves round away from zero.
std::uint16_t Round(double v, double full) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, static_cast<long>(full)));
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The position of an entry is its table number; a new order would change which table is which.
const std::vector<TableModel>& ColorTableModels() {
    static const std::vector<TableModel> models = {
        Diffusion("plain", "matching off, diffusion", kSolidCyan, kSolidMagenta, kSolidYellow,
                  kSolidRed, kSolidGreen, kSolidBlue, ToneLaw::kDevice),
        Dither("plain-dither", "matching off, ordered dither", kSolidCyan, kSolidMagenta,
               kSolidYellow, kSolidRed, kSolidGreen, kSolidBlue, ToneLaw::kDevice),
        Diffusion("natural", "natural, diffusion", kNaturalCyan, kNaturalMagenta, kNaturalYellow,
                  kNaturalRed, kNaturalGreen, kNaturalBlue, ToneLaw::kNatural),
        Diffusion("vivid", "vivid, diffusion", kVividCyan, kVividMagenta, kVividYellow, kVividRed,
                  kVividGreen, kVividBlue, ToneLaw::kVivid),
        Dither("natural-dither", "natural, ordered dither", kNaturalCyan, kNaturalMagenta,
               kNaturalYellow, kNaturalRed, kNaturalGreen, kNaturalBlue, ToneLaw::kNatural),
        Dither("vivid-dither", "vivid, ordered dither", kVividCyan, kVividMagenta, kVividYellow,
               kVividRed, kVividGreen, kVividBlue, ToneLaw::kVivid),
        // The draft class differs by its curve sets and ink limit only.
        Diffusion("natural-quick", "natural, diffusion, class 0x100", kNaturalCyan, kNaturalMagenta,
                  kNaturalYellow, kNaturalRed, kNaturalGreen, kNaturalBlue, ToneLaw::kNatural),
        Diffusion("vivid-quick", "vivid, diffusion, class 0x100", kVividCyan, kVividMagenta,
                  kVividYellow, kVividRed, kVividGreen, kVividBlue, ToneLaw::kVivid),
        Dither("natural-quick-dither", "natural, ordered dither, class 0x100", kNaturalCyan,
               kNaturalMagenta, kNaturalYellow, kNaturalRed, kNaturalGreen, kNaturalBlue,
               ToneLaw::kNatural),
        Dither("vivid-quick-dither", "vivid, ordered dither, class 0x100", kVividCyan,
               kVividMagenta, kVividYellow, kVividRed, kVividGreen, kVividBlue, ToneLaw::kVivid),
    };
    return models;
}

// Each row holds the outputs at the inputs of kCurveKnotX. The named rows are those used more than
// once: the natural and vivid sets of a class share their gray curve, and quick-vivid repeats
// quick-natural entirely.
const std::vector<CurveModel>& CurveSetModels() {
    constexpr std::array<double, 5> kHighGray = {0, 2039, 7638, 20027, 49151};
    constexpr std::array<double, 5> kNormalGray = {0, 4641, 15561, 32736, 65535};
    constexpr std::array<double, 5> kFastGray = {0, 9047, 27223, 47049, 65535};
    constexpr std::array<double, 5> kQuick = {0, 17105, 33249, 49467, 65535};
    constexpr std::array<double, 5> kQuickBlack = {0, 18334, 35376, 51063, 65535};
    constexpr std::array<double, 5> kQuickGray = {0, 21181, 40115, 53931, 65535};
    constexpr std::array<double, 5> kNormal = {0, 8762, 20495, 36238, 65535};
    constexpr std::array<double, 5> kFast = {0, 13718, 28343, 44883, 65535};
    static const std::vector<CurveModel> models = {
        {"high-natural",
         "classes 0x500-0x700, natural or matching off",
         {0, 4993, 12706, 24892, 49151},
         {0, 6137, 14918, 26656, 49151},
         kHighGray},
        {"normal-natural", "other classes, natural or matching off", kNormal, kNormal, kNormalGray},
        {"fast-natural", "class 0x200, natural or matching off", kFast, kFast, kFastGray},
        {"quick-natural", "class 0x100, natural or matching off", kQuick, kQuickBlack, kQuickGray},
        {"high-vivid",
         "classes 0x500-0x700, vivid",
         {0, 3745, 8645, 15418, 24064},
         {0, 6445, 15430, 26945, 48127},
         kHighGray},
        {"normal-vivid",
         "other classes, vivid",
         {0, 5377, 11433, 18848, 26624},
         {0, 10611, 23612, 37669, 53247},
         kNormalGray},
        {"fast-vivid",
         "class 0x200, vivid",
         {0, 10354, 21338, 32565, 45055},
         {0, 15060, 31037, 47367, 65535},
         kFastGray},
        {"quick-vivid", "class 0x100, vivid", kQuick, kQuickBlack, kQuickGray},
    };
    return models;
}

// For the plain table, node (16, 8, 0) has the values 255, 128, 0 and level 16, where the neutral
// ramp is empty. The residuals are 0, 127 / 255 and 1, so blue leads, green is second and the
// corners are yellow and red. Strength 1 and share 0.498 give about 509 magenta and 1023 yellow.
InkMix EvaluateNode(const TableModel& model, int i, int j, int k) {
    const double x[3] = {NodeValue(i), NodeValue(j), NodeValue(k)};
    const int level = std::max({i, j, k});
    InkMix neutral{};
    double* inks[4] = {&neutral.c, &neutral.m, &neutral.y, &neutral.k};
    // The ramp is read at the node number, not at the 0..255 value, because its knots are given in
    // nodes.
    for (int ink = 0; ink < 4; ++ink) *inks[ink] = MonotoneCubic(model.aNeutral[ink])(level);

    const double top = NodeValue(level);
    double e[3];
    for (int ch = 0; ch < 3; ++ch) e[ch] = (top - x[ch]) / 255.0;

    // Channels by falling residual: p largest, q second (the third is 0).
    int order[3] = {0, 1, 2};
    // Falling back on the index keeps the comparison a strict order. The choice does not alter the
    // colour: if the two largest are equal the share is 1 and the single-ink corner drops out, and
    // if the last two are equal both are 0.
    std::sort(order, order + 3,
              [&](int a, int b) { return e[a] > e[b] || (e[a] == e[b] && a < b); });
    const int p = order[0];
    const int q = order[1];
    const InkMix* single[3] = {&model.cyan, &model.magenta, &model.yellow};
    // The two-ink corner of channels p and q, by the channel left out: G+B
    // residual (magenta and yellow) is red, R+B green, R+G blue.
    const InkMix* pair[3] = {&model.red, &model.green, &model.blue};
    // The channel numbers add up to 3, so this is the remaining one: p = 2 and q = 1 leave 0, red.
    const int left = 3 - p - q;
    // The tone law sets the strength; the hue, the share of the two-ink
    // corner, stays linear in the residuals so that hues blend evenly.
    const double strength = Tone(model.tone, e[p]);
    // On the grey axis the residuals are 0; the test avoids 0 / 0, which would put NaN into the
    // inks.
    const double share = e[p] > 0.0 ? e[q] / e[p] : 0.0;
    const InkMix residual =
        Mix(*single[p], strength * (1.0 - share), *pair[left], strength * share);

    return {Layer(neutral.c, residual.c), Layer(neutral.m, residual.m),
            Layer(neutral.y, residual.y), Layer(neutral.k, residual.k)};
}

// The last index runs fastest and a node takes four values, so node (i, j, k) starts at 4 * (289 *
// i + 17 * j + k). A reader of the table must use the same order.
std::vector<std::uint16_t> BuildColorTable(const TableModel& model) {
    std::vector<std::uint16_t> table;
    table.reserve(kTableValues);
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            for (int k = 0; k < kGrid; ++k) {
                const InkMix node = EvaluateNode(model, i, j, k);
                for (double v : {node.c, node.m, node.y, node.k}) table.push_back(Round(v, 1023));
            }
        }
    }
    return table;
}

// Five curves of 256 entries are written: C, M, Y and K one after another from 0, and gray from
// 2048, which ends the set at 2304.
std::vector<std::uint16_t> BuildCurveSet(const CurveModel& model) {
    auto curve = [](const std::array<double, 5>& points) {
        std::vector<Knot> knots;
        for (std::size_t n = 0; n < points.size(); ++n)
            knots.push_back({kCurveKnotX[n], points[n]});
        return MonotoneCubic(knots);
    };
    const MonotoneCubic color = curve(model.aColor);
    const MonotoneCubic black = curve(model.aBlack);
    const MonotoneCubic gray = curve(model.aGray);
    std::vector<std::uint16_t> set(kCurveSetValues, 0);
    for (int x = 0; x < 256; ++x) {
        // The three colour inks get the same curve. Inputs that are knots return the calibrated
        // value itself, so entry 64 of quick-natural is 17105 and entry 255 is 65535.
        const std::uint16_t c = Round(color(x), 65535);
        set[static_cast<std::size_t>(x)] = c;
        set[static_cast<std::size_t>(256 + x)] = c;
        set[static_cast<std::size_t>(512 + x)] = c;
        set[static_cast<std::size_t>(768 + x)] = Round(black(x), 65535);
        // Entries 1024..2047, the offset curves, stay zero.
        set[static_cast<std::size_t>(2048 + x)] = Round(gray(x), 65535);
    }
    return set;
}

}  // namespace qn::gen
