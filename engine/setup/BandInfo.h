// The descriptor of the band being printed: its RGB raster and geometry.
#pragma once

#include <cstdint>

namespace qn {

// Input kind of a band whose pixels are three bytes R, G, B.
inline constexpr std::int32_t kBandKindRgb = 5;

struct BandInfo {
    std::int32_t nWidth;      // pixels per line
    std::int32_t nLines;      // lines in this band (512, or the last band's height)
    std::int32_t nPixels;     // nWidth x nLines
    std::uint8_t* pData;      // nLines lines of nLineBytes bytes, R G B per pixel
    std::uint8_t* pDataCur;   // same address as pData while the band is processed
    std::int32_t nLineBytes;  // bytes per raster line
    std::int32_t nKind;       // kBandKindRgb
    std::int16_t wDone;       // 0 at band start
};

}  // namespace qn
