// Pictures of a decoded page: one grey image per ink (dot sizes as shades)
// and a composite of the four inks on white, as PNG or binary PGM/PPM.
#pragma once

#include <string>

#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

enum class ImageFormat { kPng, kPnm };

// How dots map to picture pixels: each line drawn nRepeat times (so that
// modes whose lines are further apart than their dots look true to shape),
// then blocks of nShrink x nShrink averaged into one pixel.
struct ImageScale {
    int nRepeat = 1;
    int nShrink = 1;
};

// Line repeat that gives square pixels for a print mode: dots per source
// pixel across over output lines per source line down.
int SquareRepeat(std::uint16_t wPrintMode);

// Writes the dots of one ink: white paper, darker for larger dots. An error
// text, empty on success.
std::string WriteInkImage(const std::string& path, const PageImage& image, int ink,
                          ImageFormat format, ImageScale scale = {});

// Writes the simulated print: cyan, magenta, yellow and black dots mixed on
// white, each dot size covering its own share of the pixel.
std::string WriteCompositeImage(const std::string& path, const PageImage& image, ImageFormat format,
                                ImageScale scale = {});

}  // namespace qn::inkview
