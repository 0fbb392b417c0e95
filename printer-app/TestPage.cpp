// The test page of a printer as a PWG raster file.
#include "printer-app/TestPage.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "printer-app/Drivers.h"
#include "printer-app/JobPlan.h"
#include "printer-app/PagePlacement.h"
#include "tools/testpage/Patterns.h"

namespace qn::papp {

namespace {

// The plan of a job that asks for nothing but the printer's defaults, at the
// resolution the framework takes for the default print-quality.
bool DefaultPlan(pappl_printer_t* printer, const family::Model& model, JobPlan* plan,
                 std::string* reason) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    JobRequest request;
    request.sMediaName = data.media_default.size_name;
    request.nMediaWidth = data.media_default.size_width;
    request.nMediaLength = data.media_default.size_length;
    request.margins = {data.media_default.left_margin, data.media_default.right_margin,
                       data.media_default.top_margin, data.media_default.bottom_margin};
    request.nPrintQuality = data.quality_default;
    const int index = data.quality_default == IPP_QUALITY_DRAFT    ? 0
                      : data.quality_default == IPP_QUALITY_NORMAL ? data.num_resolution / 2
                                                                   : data.num_resolution - 1;
    request.nXdpi = data.x_resolution[index];
    request.nYdpi = data.y_resolution[index];
    return PlanJob(model, request, plan, reason);
}

bool WriteRaster(int fd, const JobPlan& plan) {
    pwg_media_t* media = pwgMediaForPWG(plan.pMedia->pszPwgName);
    if (media == nullptr) return false;
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, media, "srgb_8", plan.nDpi, plan.nDpi, "one-sided",
                                 nullptr)) {
        return false;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    if (raster == nullptr) return false;
    const int width = static_cast<int>(header.cupsWidth);
    const int height = static_cast<int>(header.cupsHeight);
    const PagePlacement place = PlacePage(plan, width, height, PixelFormat::kRgb);
    testpage::PatternOptions pattern;
    pattern.title = std::string("QUARNEL QX TEST ") + plan.pMedia->pPaper->pszName + " " +
                    plan.pQuality->pszName + " " + std::to_string(plan.nDpi) + " DPI";
    const testpage::PageRenderer renderer(pattern, place.nWidth, place.nHeight, 0);
    std::vector<std::uint8_t> chart(static_cast<std::size_t>(place.nWidth) * 3);
    std::vector<std::uint8_t> line(header.cupsBytesPerLine);
    bool ok = cupsRasterWriteHeader2(raster, &header) != 0;
    for (int y = 0; ok && y < height; ++y) {
        std::fill(line.begin(), line.end(), 0xFF);
        const int row = y - place.nShiftY;
        if (row >= 0 && row < place.nHeight) {
            renderer.RenderRow(row, chart.data());
            for (int x = 0; x < place.nWidth; ++x) {
                const int column = x + place.nShiftX;
                if (column < 0 || column >= width) continue;
                std::copy_n(&chart[static_cast<std::size_t>(x) * 3], 3,
                            &line[static_cast<std::size_t>(column) * 3]);
            }
        }
        ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) ==
             header.cupsBytesPerLine;
    }
    cupsRasterClose(raster);
    return ok;
}

}  // namespace

const char* WriteTestPage(pappl_printer_t* printer, char* pszBuffer, std::size_t nSize) {
    const family::Model* model = ModelOfDriver(papplPrinterGetDriverName(printer));
    if (model == nullptr) return nullptr;
    JobPlan plan;
    std::string reason;
    if (!DefaultPlan(printer, *model, &plan, &reason)) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No test page: %s", reason.c_str());
        return nullptr;
    }
    static std::atomic<unsigned> s_count{0};
    const std::string name = "testpage-" + std::to_string(++s_count);
    const int fd =
        papplPrinterOpenFile(printer, pszBuffer, nSize, nullptr, name.c_str(), "pwg", "w");
    if (fd < 0) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No test page file can be made.");
        return nullptr;
    }
    const bool ok = WriteRaster(fd, plan);
    if (close(fd) != 0 || !ok) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "The test page %s cannot be written.",
                        pszBuffer);
        unlink(pszBuffer);
        return nullptr;
    }
    return pszBuffer;
}

}  // namespace qn::papp
