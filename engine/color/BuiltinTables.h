// The colour tables and curve sets built into the program, used whenever the
// media has no usable profile. The data files are made by
// tools/gen/colortables (target regen_colortables).
#pragma once

#include <cstdint>

#include "engine/color/ColorLayout.h"

namespace qn {

// Built-in colour tables by role.
enum BuiltinLut : int {
    kLutPlain = 0,           // matching off, diffusion
    kLutPlainDither,         // matching off, ordered dither
    kLutNatural,             // natural, diffusion
    kLutVivid,               // vivid, diffusion
    kLutNaturalDither,       // natural, ordered dither
    kLutVividDither,         // vivid, ordered dither
    kLutNaturalQuick,        // natural, diffusion, class 0x100
    kLutVividQuick,          // vivid, diffusion, class 0x100
    kLutNaturalQuickDither,  // natural, ordered dither, class 0x100
    kLutVividQuickDither,    // vivid, ordered dither, class 0x100
    kBuiltinLutCount
};

// Built-in curve sets by class group and rendering.
enum BuiltinCurves : int {
    kCurvesHighNatural = 0,  // classes 0x500..0x700, natural or matching off
    kCurvesNormalNatural,    // other classes, natural or matching off
    kCurvesFastNatural,      // class 0x200, natural or matching off
    kCurvesQuickNatural,     // class 0x100, natural or matching off
    kCurvesHighVivid,        // classes 0x500..0x700, vivid
    kCurvesNormalVivid,      // other classes, vivid
    kCurvesFastVivid,        // class 0x200, vivid
    kCurvesQuickVivid,       // class 0x100, vivid
    kBuiltinCurveCount
};

// Each role's table (kLutValues entries); roles with equal content share storage.
extern const std::uint16_t* const kBuiltinColorTables[kBuiltinLutCount];
extern const std::uint16_t kBuiltinCurveSets[kBuiltinCurveCount][kCurveSetValues];

// Built-in total ink limit of a print-mode class.
constexpr std::uint16_t BuiltinInkLimit(std::uint16_t wPrintMode) {
    switch (wPrintMode & 0x0F00) {
        case 0x100:
            return 2560;
        case 0x200:
            return 1664;
        case 0x500:
        case 0x600:
        case 0x700:
            return 928;
        default:
            return 1216;
    }
}

}  // namespace qn
