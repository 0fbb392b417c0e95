// Pictures of a decoded page: one grey image per ink (dot sizes as shades)
// and a composite of the four inks on white, as PNG or binary PGM/PPM.
#pragma once

#include <string>

#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

enum class ImageFormat { kPng, kPnm };

// Writes the dots of one ink: white paper, darker for larger dots. An error
// text, empty on success.
std::string WriteInkImage(const std::string& path, const PageImage& image, int ink, ImageFormat format);

// Writes the simulated print: cyan, magenta, yellow and black dots mixed on
// white, each dot size covering its own share of the pixel.
std::string WriteCompositeImage(const std::string& path, const PageImage& image, ImageFormat format);

}  // namespace qn::inkview
