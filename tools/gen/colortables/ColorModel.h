// The colour model of the built-in colour tables and curve sets.
//
// Colour tables. A node's input colour (R, G, B node values) is split the
// way grey-component replacement splits it: the grey component, set by the
// largest of the three values (the level L), and the chromatic residual
// e = (L - value) / 255 of each channel, the part of cyan, magenta or yellow
// that is left over once the grey is taken out (the residual fades to
// nothing towards black, so dark colours merge smoothly into the black
// node).
//  - The grey component is printed with the table's neutral ramp, a monotone
//    cubic through a few calibrated nodes of the grey axis. The diffusion
//    tables replace the grey by black from the middle tones down (GCR) and
//    end in pure black; the dither tables print the grey as four equal
//    amounts (ordered dither stacks the colour inks under black), ending in
//    rich black.
//  - The largest residual e goes through the table's tone law, which sets
//    the strength of the colour: the device value as it stands with
//    matching off; with matching on, the sRGB input is linearised and the
//    strength becomes the ink coverage of an ideal subtractive ink,
//    1 - lin(1 - e) (vivid), or the gentler 1 - lin(1 - e)^(2/3) (natural).
//  - The hue is the mix, in the ratio of the second residual to the
//    largest, of the ink mixtures of two corners of the cube: the
//    single-ink corner of the largest residual (cyan, magenta, yellow) and
//    the two-ink corner of the two largest (red, green, blue). Natural
//    corners are less saturated mixtures than vivid ones; with matching off
//    the corners are the solid inks.
//  - Each colour ink is the neutral amount plus the residual's share of what
//    is left: N + (1023 - N) * I / 1023.
// Curve sets: each curve is a monotone cubic through its five calibrated
// points (0, 64, 128, 192, 255); the offset curves are zero.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/gen/colortables/MonotoneCubic.h"

namespace qn::gen {

inline constexpr int kGrid = 17;
inline constexpr int kTableValues = kGrid * kGrid * kGrid * 4;
inline constexpr int kCurveSetValues = 2304;

struct InkMix {
    double c, m, y, k;  // 0..1023
};

enum class ToneLaw { kDevice, kNatural, kVivid };

struct TableModel {
    const char* pszName;
    const char* pszRole;
    std::vector<Knot> aNeutral[4];  // knots of the neutral ramp by grey node, C M Y K
    InkMix cyan, magenta, yellow;   // single-ink corners
    InkMix red, green, blue;        // two-ink corners
    ToneLaw tone;
};

struct CurveModel {
    const char* pszName;
    const char* pszRole;
    std::array<double, 5> aColor;  // C, M and Y curve at 0, 64, 128, 192, 255
    std::array<double, 5> aBlack;  // K curve
    std::array<double, 5> aGray;   // gray curve
};

inline constexpr std::array<double, 5> kCurveKnotX = {0, 64, 128, 192, 255};

// The ten tables and eight curve sets, in the order of the program's data.
const std::vector<TableModel>& ColorTableModels();
const std::vector<CurveModel>& CurveSetModels();

// One node of a table: C, M, Y, K before rounding.
InkMix EvaluateNode(const TableModel& model, int i, int j, int k);

std::vector<std::uint16_t> BuildColorTable(const TableModel& model);
std::vector<std::uint16_t> BuildCurveSet(const CurveModel& model);

}  // namespace qn::gen
