// pwgsheet: a page of exactly the printable area (a PPM from testpage) put on
// its paper's whole sheet as a PWG raster, where the application takes the
// printable area from, so that the benchmark can time the application and
// inkfilter alone on the very same pixels.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family/FamilyLookups.h"
#include "printer-app/JobPlan.h"
#include "printer-app/MediaTable.h"
#include "printer-app/PagePlacement.h"

namespace {

using namespace qn;

struct Ppm {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<unsigned char> aPixels;  // RGB
};

bool ReadPpm(const char* pszPath, Ppm* ppm) {
    std::ifstream in(pszPath, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> ppm->nWidth >> ppm->nHeight >> maximum) || magic != "P6" ||
        maximum != 255 || ppm->nWidth <= 0 || ppm->nHeight <= 0) {
        return false;
    }
    in.get();  // the one white-space byte before the pixels
    ppm->aPixels.resize(static_cast<std::size_t>(ppm->nWidth) * ppm->nHeight * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(ppm->aPixels.data()),
                                     static_cast<std::streamsize>(ppm->aPixels.size())));
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "pwgsheet: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: pwgsheet PAPER QUALITY PAGE.ppm OUT.pwg\n"
                     "  PAPER a bordered paper's setting (A4), QUALITY a quality (Normal)\n");
        return 2;
    }
    const family::Paper* paper = family::FindPaperByName(argv[1]);
    const family::Quality* quality = family::FindQuality(argv[2]);
    if (paper == nullptr || quality == nullptr) return Fail("unknown paper or quality");
    const papp::MediaEntry* media = papp::FindMedia(paper->pszPwgName);
    if (media == nullptr) return Fail("the paper has no PWG size");

    papp::JobRequest request;
    request.sMediaName = media->pszPwgName;
    request.margins = media->margins;
    // Where the printable area lies depends on the paper and the resolution alone.
    request.nXdpi = request.nYdpi = quality->nPageDpi;
    papp::JobPlan plan;
    std::string reason;
    if (!papp::PlanJob(family::kModels[0], request, &plan, &reason)) return Fail(reason);

    Ppm page;
    if (!ReadPpm(argv[3], &page)) return Fail(std::string("cannot read the PPM page ") + argv[3]);
    if (page.nWidth != plan.nWidth || page.nHeight != plan.nHeight) {
        return Fail("the page is " + std::to_string(page.nWidth) + "x" +
                    std::to_string(page.nHeight) + ", the printable area " +
                    std::to_string(plan.nWidth) + "x" + std::to_string(plan.nHeight));
    }

    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, pwgMediaForPWG(media->pszPwgName), "srgb_8",
                                 quality->nPageDpi, quality->nPageDpi, "one-sided", nullptr)) {
        return Fail("no PWG raster header for the paper");
    }
    const papp::PagePlacement place =
        papp::PlacePage(plan, static_cast<int>(header.cupsWidth),
                        static_cast<int>(header.cupsHeight), papp::PixelFormat::kRgb);
    const int fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    cups_raster_t* raster = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG) : nullptr;
    bool ok = raster != nullptr && cupsRasterWriteHeader2(raster, &header) != 0;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
        std::fill(line.begin(), line.end(), 0xff);
        const int row = static_cast<int>(y) - place.nShiftY;
        if (row >= 0 && row < page.nHeight) {
            const int from = place.nShiftX < 0 ? -place.nShiftX : 0;
            const int to =
                std::min(page.nWidth, static_cast<int>(header.cupsWidth) - place.nShiftX);
            if (to > from) {
                std::memcpy(
                    line.data() + (place.nShiftX + from) * 3,
                    page.aPixels.data() + (static_cast<std::size_t>(row) * page.nWidth + from) * 3,
                    static_cast<std::size_t>(to - from) * 3);
            }
        }
        ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) ==
             header.cupsBytesPerLine;
    }
    if (raster != nullptr) cupsRasterClose(raster);
    if (fd < 0 || close(fd) != 0 || !ok) return Fail(std::string("cannot write ") + argv[4]);
    return 0;
}
