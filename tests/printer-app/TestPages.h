// Pages of the output tests and the documents made from them: the test
// chart of a paper's printable area, that chart on the whole sheet as a PWG
// raster, PNG or JPEG document, and the page the engine must get back from
// a sheet (the printable area cut out where the family's margins put it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::apptest {

struct Page {
    int nWidth = 0;
    int nHeight = 0;
    int nChannels = 3;  // 1 grey, 3 RGB
    std::vector<std::uint8_t> aPixels;
    std::string Ppm() const;  // as inkfilter reads it (grey as RGB)
};

// The chart testpage draws for a paper and quality of the QX121.
Page ChartPage(const std::string& paper, const std::string& quality, const std::string& dir);

Page Grey(const Page& page);

// `page` placed with its corner at (nShiftX, nShiftY) of a white sheet,
// cropped to the sheet; and back: the page at (nShiftX, nShiftY) of a sheet.
Page OnSheet(const Page& page, int nSheetWidth, int nSheetHeight, int nShiftX, int nShiftY);
Page FromSheet(const Page& sheet, int nWidth, int nHeight, int nShiftX, int nShiftY);

// The sheet size of a PWG media name at a resolution, as the raster headers
// of the framework and of the test give it.
void SheetSize(const std::string& pwgName, int nDpi, int* pnWidth, int* pnHeight);

// Documents of one page (or nPages copies of it); the raster as PWG raster
// or, with bApple, as Apple raster (image/urf).
bool WritePwgRaster(const std::string& path, const std::string& pwgName, int nDpi,
                    const Page& sheet, int nPages = 1, bool bApple = false);
bool WritePng(const std::string& path, const Page& sheet);
bool WriteJpeg(const std::string& path, const Page& sheet);
// A JPEG decoded as the framework decodes it (to grey for a monochrome job).
Page ReadJpeg(const std::string& path, bool bGrey);
// A PWG raster's first page.
Page ReadPwgRaster(const std::string& path);

}  // namespace qn::apptest
