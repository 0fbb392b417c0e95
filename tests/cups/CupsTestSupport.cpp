// Support of the CUPS tests: timed runs, raster streams to measure, decoded printer streams.
#include "tests/cups/CupsTestSupport.h"

#include <cups/raster.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace qn::cupstest {

std::string PpdPath(const std::string& model) {
    return std::string(QN_BINARY_DIR) + "/data/ppd/" + model + ".ppd";
}
std::string PaperInfoPath() {
    return std::string(QN_BINARY_DIR) + "/data/paperinf";
}
std::string ModelFilePath(const std::string& model, const std::string& suffix) {
    return std::string(QN_BINARY_DIR) + "/data/models/" + model + "/inf/qn" + model + suffix;
}
std::string InkviewPath() {
    return QN_INKVIEW;
}
std::string InkfilterPath() {
    return QN_INKFILTER;
}
std::string InstalledFilterPath() {
    return std::string(QN_CUPS_FILTER_DIR) + "/rastertoqx";
}
std::string InstalledPpdDir() {
    return QN_CUPS_PPD_DIR;
}

bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

RunResult RunCommand(const std::vector<std::string>& argv, const std::string& stdinPath,
                     const std::vector<std::string>& env, int nTimeoutSeconds) {
    std::vector<std::string> command = {"/usr/bin/timeout", "--kill-after=5",
                                        std::to_string(nTimeoutSeconds)};
    command.insert(command.end(), argv.begin(), argv.end());
    RunResult result = test::RunProgram(command, stdinPath, env);
    if (result.nExitStatus == 124 || result.nExitStatus == 137) {
        result.sErr += "\n[" + argv.front() + " did not end within " +
                       std::to_string(nTimeoutSeconds) + " s]\n";
    }
    return result;
}

namespace {

ssize_t AppendToString(void* ctx, unsigned char* buffer, std::size_t length) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(buffer), length);
    return static_cast<ssize_t>(length);
}

// The page's pixels, row by row, 1 or 3 bytes per pixel.
std::vector<std::uint8_t> Pixels(const RasterPage& page) {
    const int channels = page.bGray ? 1 : 3;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(page.nWidth) *
                                         static_cast<std::size_t>(page.nHeight) *
                                         static_cast<std::size_t>(channels),
                                     255);
    for (const Rect& r : page.aRects) {
        for (int y = std::max(0, r.y); y < std::min(page.nHeight, r.y + r.h); ++y) {
            for (int x = std::max(0, r.x); x < std::min(page.nWidth, r.x + r.w); ++x) {
                std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * page.nWidth + x) *
                                                      static_cast<std::size_t>(channels);
                if (page.bGray) {
                    *p = static_cast<std::uint8_t>((r.rgb[0] * 30 + r.rgb[1] * 59 + r.rgb[2] * 11) /
                                                   100);
                } else {
                    std::memcpy(p, r.rgb.data(), 3);
                }
            }
        }
    }
    return pixels;
}

}  // namespace

std::string MakeRaster(const std::vector<RasterPage>& pages) {
    std::string bytes;
    cups_raster_t* raster = cupsRasterOpenIO(AppendToString, &bytes, CUPS_RASTER_WRITE_COMPRESSED);
    for (const RasterPage& page : pages) {
        cups_page_header2_t h;
        std::memset(&h, 0, sizeof h);
        h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(page.nDpi);
        h.PageSize[0] = static_cast<unsigned>(std::lround(page.aPageSize[0]));
        h.PageSize[1] = static_cast<unsigned>(std::lround(page.aPageSize[1]));
        h.cupsPageSize[0] = static_cast<float>(page.aPageSize[0]);
        h.cupsPageSize[1] = static_cast<float>(page.aPageSize[1]);
        for (int i = 0; i < 4; ++i) {
            h.cupsImagingBBox[i] = static_cast<float>(page.aImagingBox[i]);
            h.ImagingBoundingBox[i] = static_cast<unsigned>(std::lround(page.aImagingBox[i]));
        }
        h.NumCopies = page.nCopies;
        h.cupsWidth = static_cast<unsigned>(page.nWidth);
        h.cupsHeight = static_cast<unsigned>(page.nHeight);
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = page.bGray ? 8 : 24;
        h.cupsBytesPerLine = h.cupsWidth * (page.bGray ? 1 : 3);
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsColorSpace = page.bGray ? CUPS_CSPACE_SW : CUPS_CSPACE_RGB;
        cupsRasterWriteHeader2(raster, &h);
        std::vector<std::uint8_t> pixels = Pixels(page);
        cupsRasterWritePixels(raster, pixels.data(), static_cast<unsigned>(pixels.size()));
    }
    cupsRasterClose(raster);
    return bytes;
}

std::string MakePpm(const RasterPage& page) {
    RasterPage rgb = page;
    rgb.bGray = false;
    const std::vector<std::uint8_t> pixels = Pixels(rgb);
    return "P6\n" + std::to_string(page.nWidth) + " " + std::to_string(page.nHeight) + "\n255\n" +
           std::string(pixels.begin(), pixels.end());
}

namespace {

std::string Field(const std::string& object, const std::string& key) {
    const std::regex pattern("\"" + key + "\": (\"[^\"]*\"|[-0-9a-z.]+)");
    std::smatch match;
    if (!std::regex_search(object, match, pattern)) return "";
    std::string value = match[1];
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

StreamSummary DecodeStream(const std::string& stream, const TempDir& dir) {
    static int runs = 0;
    const std::string path = (dir / ("decode-" + std::to_string(++runs) + ".prn")).string();
    WriteFile(path, stream);
    const RunResult result = RunCommand({InkviewPath(), path, "--json"});
    StreamSummary summary;
    summary.nStatus = result.nExitStatus;
    summary.sErr = result.sErr;
    if (summary.nStatus != 0) return summary;
    const std::string& json = result.sOut;
    const std::string marker = "\n    {\n      \"page\": ";
    for (std::size_t pos = json.find(marker); pos != std::string::npos;) {
        const std::size_t next = json.find(marker, pos + marker.size());
        const std::string object = json.substr(pos, next == std::string::npos ? next : next - pos);
        pos = next;
        SheetSummary sheet;
        sheet.sPrintMode = Field(object, "print_mode");
        sheet.sResolution = Field(object, "resolution");
        sheet.sPaper = Field(object, "paper");
        sheet.sMedia = Field(object, "media");
        sheet.sPaperSource = Field(object, "paper_source");
        sheet.bBidirectional = Field(object, "bidirectional") == "true";
        sheet.nWidth = std::atoi(Field(object, "width").c_str());
        const char* inks[4] = {"C", "M", "Y", "K"};
        for (int ink = 0; ink < 4; ++ink) {
            const std::regex pattern(std::string("\"") + inks[ink] +
                                     "\": \\{\"dots\": ([0-9]+)[^}]*\"box\": "
                                     "(null|\\[([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\\])");
            std::smatch m;
            if (!std::regex_search(object, m, pattern)) throw std::runtime_error("no ink summary");
            sheet.aDots[static_cast<std::size_t>(ink)] =
                std::strtoull(m[1].str().c_str(), nullptr, 10);
            if (m[2] != "null") {
                sheet.aBox[static_cast<std::size_t>(ink)] = {
                    std::atoi(m[3].str().c_str()), std::atoi(m[4].str().c_str()),
                    std::atoi(m[5].str().c_str()), std::atoi(m[6].str().c_str())};
            }
        }
        const std::size_t warnings = object.find("\"warnings\": [");
        if (warnings != std::string::npos && object.compare(warnings + 13, 1, "]") != 0) {
            sheet.aWarnings.push_back(
                object.substr(warnings, object.find(']', warnings) - warnings));
        }
        summary.aSheets.push_back(sheet);
    }
    return summary;
}

bool EndsWithFormFeedAndReset(const std::string& stream) {
    return stream.ends_with(std::string("\x0C\x1B\x40", 3)) ||
           stream.ends_with(std::string("\x0C\x00\x1B\x40", 4));
}

DotScale DotScaleOf(const std::string& quality) {
    if (quality == "Draft") return {4, 1};
    if (quality == "Fast") return {2, 1};
    if (quality == "Normal") return {1, 1};
    return {2, 2};
}

int DpiOf(const std::string& quality) {
    return quality == "Draft" ? 150 : quality == "Fast" ? 300 : 600;
}

std::vector<int> SheetLines(const std::string& err) {
    std::vector<int> sheets;
    const std::regex pattern("PAGE: ([0-9]+) 1\n");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        sheets.push_back(std::atoi((*it)[1].str().c_str()));
    }
    return sheets;
}

}  // namespace qn::cupstest
