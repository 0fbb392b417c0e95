// The CUPS filter's reading of its raster input: any bytes as the stream,
// every page header read, checked and placed on a printable area chosen by
// the control bytes, and every line read and composed into a printable line
// as the filter sends it to the engine. Nothing overruns a line, and a page
// that is placed has a printable size the engine can take.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cups/PageGeometry.h"
#include "cups/RasterInput.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kMaxPrintableSide = 2400;  // 600-dpi dots: pages of four inches at most
constexpr long kMaxComposedLines = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile stream("raster");
    qn::fuzz::ControlBytes control(data, size, 7);
    qn::rastertoqx::PrintableArea area;
    area.nWidth600 =
        1 + static_cast<int>(control.Next() * 256u + control.Next()) % kMaxPrintableSide;
    area.nHeight600 =
        1 + static_cast<int>(control.Next() * 256u + control.Next()) % kMaxPrintableSide;
    area.fLeft = static_cast<int>(control.Pick(40)) - 20;  // negative: a bleed around the sheet
    area.fTop = static_cast<int>(control.Pick(40)) - 20;
    area.bBleed = area.fLeft < 0;
    const int resolution = static_cast<int>(control.Pick(6));
    stream.Set(data, size);

    const int fd = open(stream.Path(), O_RDONLY | O_CLOEXEC);
    QN_FUZZ_CHECK(fd >= 0);
    {
        qn::rastertoqx::RasterInput input(fd, -1);
        if (input.Open() == qn::rastertoqx::RasterInput::Start::kRaster) {
            long composed = 0;
            for (;;) {
                cups_page_header2_t header;
                std::string fault;
                const auto next = input.ReadHeader(&header, &fault);
                if (next != qn::rastertoqx::RasterInput::Header::kPage) {
                    QN_FUZZ_CHECK(next != qn::rastertoqx::RasterInput::Header::kInvalid ||
                                  !fault.empty());
                    break;
                }
                qn::rastertoqx::PagePlacement placement;
                std::string reason;
                if (!qn::rastertoqx::PlacePage(header, area, resolution, &placement, &reason)) {
                    QN_FUZZ_CHECK(!reason.empty());
                    continue;  // the reader skips the page's lines
                }
                QN_FUZZ_CHECK(placement.nWidth ==
                              qn::rastertoqx::ScaleTo(area.nWidth600, resolution));
                QN_FUZZ_CHECK(placement.nHeight ==
                              qn::rastertoqx::ScaleTo(area.nHeight600, resolution));
                QN_FUZZ_CHECK(placement.nSourceWidth >= 1 && placement.nSourceHeight >= 1);
                qn::rastertoqx::PrintLines lines(header, placement);
                auto read = [&](std::uint8_t* line) { return input.ReadLine(line); };
                std::vector<std::uint8_t> line(static_cast<std::size_t>(placement.nWidth) * 3);
                int made = 0;
                for (int y = 0; y < placement.nHeight && composed < kMaxComposedLines;
                     ++y, ++composed) {
                    int wanted = y - placement.nOffsetY;
                    if (placement.bBleed) {
                        wanted = std::clamp(wanted, 0, placement.nSourceHeight - 1);
                    }
                    while (wanted >= 0 && made <= wanted && lines.Next(read)) ++made;
                    const bool covered =
                        wanted >= 0 && wanted < placement.nSourceHeight && made > wanted;
                    qn::rastertoqx::ComposeLine(placement, covered ? lines.Line() : nullptr,
                                                line.data());
                }
            }
        }
    }
    close(fd);
    return 0;
}
