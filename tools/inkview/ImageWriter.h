// Pictures of a decoded page: one grey image per ink (dot sizes as shades)
// and the simulated print of the four inks on white, as PNG or binary
// PGM/PPM, true to the page's shape unless the raw dot grid is asked for.
#pragma once

#include <cstdio>
#include <string>

#include "tools/inkview/DotModel.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

enum class ImageFormat { kPng, kPnm };

// How the page maps to picture pixels. By default a picture pixel is a
// square as wide as one dot, so lines further apart than their dots (the
// draft classes) take several pixel rows; with bDots a pixel is one dot of
// one line. nShrink x nShrink such pixels make one pixel of the picture.
struct ImageScale {
    bool bDots = false;
    int nShrink = 1;
};

// Size of one picture pixel on the paper, 1/24000 inch.
struct PixelSize {
    int nWidth = 0;
    int nHeight = 0;
};
PixelSize PicturePixel(const DotGeometry& geometry, ImageScale scale);

// Writes the dots of one ink: white paper, darker for larger dots. An error
// text, empty on success.
std::string WriteInkImage(const std::string& path, const DecodedPage& page, int ink,
                          ImageFormat format, ImageScale scale = {});

// A second, smaller picture written in the same pass as the print: the
// whole sheet at nDpi pixels per inch, white paper with the print laid on it
// where the page's margins put it (and cut off where it runs past the edge),
// each pixel the average of the paper and print it covers.
struct Overview {
    std::string sPath;  // empty: none
    int nDpi = 100;
    SheetPlacement sheet;
};

// Writes the simulated print (see DotModel.h), and the overview if one is
// asked for.
std::string WritePrintImage(const std::string& path, const DecodedPage& page,
                            const DotShapes& shapes, ImageFormat format, ImageScale scale = {},
                            const Overview& overview = {});

}  // namespace qn::inkview
