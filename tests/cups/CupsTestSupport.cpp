// Support of the CUPS tests: timed runs, raster streams to measure, decoded printer streams.
#include "tests/cups/CupsTestSupport.h"

#include <cups/ppd.h>
#include <cups/raster.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "family/FamilyLookups.h"

namespace qn::cupstest {

std::string PpdPath(const std::string& model) {
    return std::string(QN_BINARY_DIR) + "/data/ppd/" + model + ".ppd";
}
std::string PaperInfoPath() {
    return std::string(QN_BINARY_DIR) + "/data/paperinf";
}
// Model "qx105" with suffix "rc" gives data/models/qx105/inf/qnqx105rc under the build directory.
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

RunResult RunCommand(const std::vector<std::string>& argv, const std::string& stdinPath,
                     const std::vector<std::string>& env, int nTimeoutSeconds) {
    // timeout sends TERM when the time is up and KILL five seconds later if the program is still
    // there.
    std::vector<std::string> command = {"/usr/bin/timeout", "--kill-after=5",
                                        std::to_string(nTimeoutSeconds)};
    command.insert(command.end(), argv.begin(), argv.end());
    RunResult result = test::RunProgram(command, stdinPath, env);
    // 124 is timeout's own status for a program it stopped; 137 is 128 + 9, the status after KILL.
    // argv must not be empty, as its first word names the program in the note.
    if (result.nExitStatus == 124 || result.nExitStatus == 137) {
        result.sErr += "\n[" + argv.front() + " did not end within " +
                       std::to_string(nTimeoutSeconds) + " s]\n";
    }
    return result;
}

namespace {

// Write callback for the raster library; ctx is the string owned by MakeRaster. It returns the
// full length because a smaller count would mean a failed write.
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
        // Rectangles are clipped to the page: y = -5 with h = 20 paints rows 0 to 14. Where they
        // overlap, the later one wins.
        for (int y = std::max(0, r.y); y < std::min(page.nHeight, r.y + r.h); ++y) {
            for (int x = std::max(0, r.x); x < std::min(page.nWidth, r.x + r.w); ++x) {
                std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * page.nWidth + x) *
                                                      static_cast<std::size_t>(channels);
                // The weights add up to 100, so white stays 255; pure red becomes 255 * 30 / 100 =
                // 76.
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

Paper PaperOf(const std::string& model, const std::string& keyword) {
    ppd_file_t* ppd = ppdOpenFile(PpdPath(model).c_str());
    if (ppd == nullptr) throw std::runtime_error("cannot open the PPD of " + model);
    ppd_size_t* size = ppdPageSize(ppd, keyword.c_str());
    if (size == nullptr) {
        ppdClose(ppd);
        throw std::runtime_error("no paper " + keyword);
    }
    Paper paper{size->width, size->length, {size->left, size->bottom, size->right, size->top}};
    ppdClose(ppd);
    return paper;
}

RasterPage PrintableAreaPage(const Paper& paper, int dpi) {
    RasterPage page;
    page.nDpi = dpi;
    page.aPageSize[0] = paper.fWidth;
    page.aPageSize[1] = paper.fLength;
    for (int i = 0; i < 4; ++i) page.aImagingBox[i] = paper.aArea[i];
    const int w600 = static_cast<int>(std::lround((paper.aArea[2] - paper.aArea[0]) * 600 / 72));
    const int h600 = static_cast<int>(std::lround((paper.aArea[3] - paper.aArea[1]) * 600 / 72));
    page.nWidth = w600 / (600 / dpi);
    page.nHeight = h600 / (600 / dpi);
    return page;
}

Picture PictureOf(const RasterPage& page) {
    const std::string ppm = MakePpm(page);
    std::size_t at = 0;
    for (int fields = 0; fields < 4; ++at) {
        if (ppm[at] == '\n' || ppm[at] == ' ') ++fields;
    }
    return {page.nWidth, page.nHeight, std::vector<std::uint8_t>(ppm.begin() + at, ppm.end())};
}

std::string PpmOf(const Picture& picture) {
    return "P6\n" + std::to_string(picture.nWidth) + " " + std::to_string(picture.nHeight) +
           "\n255\n" + std::string(picture.aPixels.begin(), picture.aPixels.end());
}

std::string PaperTypeOf(const std::string& keyword) {
    for (const family::Paper* paper : family::kOfferedPapers)
        if (keyword == paper->pszPpdKeyword) return paper->pszName;
    return "";
}

Picture OnPrintableArea(Picture picture, const std::string& keyword, int dpi) {
    const family::Paper* paper = family::FindOfferedPaper(PaperTypeOf(keyword));
    if (paper == nullptr) throw std::runtime_error("no paper " + keyword);
    const int width600 = family::PrintableWidthDots(*paper);
    const int height600 = family::PrintableHeightDots(*paper);
    Picture out{width600 / (600 / dpi), height600 / (600 / dpi), {}};
    out.aPixels.assign(static_cast<std::size_t>(out.nWidth) * out.nHeight * 3, 255);
    const bool bleed = family::IsBorderless(*paper);
    int x0 = 0;
    int y0 = 0;
    if (bleed) {
        // The bleed as the paper information gives it, the sheet (the PPD's
        // size, in points) evenly inside it.
        const Paper sheet = PaperOf("qx121", keyword);
        x0 = static_cast<int>(std::lround((width600 * 72.0 / 600 - sheet.fWidth) / 2 * dpi / 72));
        y0 = static_cast<int>(std::lround((height600 * 72.0 / 600 - sheet.fLength) / 2 * dpi / 72));
    }
    for (int y = 0; y < out.nHeight; ++y) {
        for (int x = 0; x < out.nWidth; ++x) {
            int sx = x - x0;
            int sy = y - y0;
            if (bleed) {
                sx = std::clamp(sx, 0, picture.nWidth - 1);
                sy = std::clamp(sy, 0, picture.nHeight - 1);
            }
            if (sx < 0 || sy < 0 || sx >= picture.nWidth || sy >= picture.nHeight) continue;
            std::memcpy(out.At(x, y), picture.At(sx, sy), 3);
        }
    }
    return out;
}

std::string WriteRawRaster(const std::vector<RawPage>& pages, cups_mode_t mode) {
    std::string bytes;
    cups_raster_t* raster = cupsRasterOpenIO(AppendToString, &bytes, mode);
    for (const RawPage& page : pages) {
        cups_page_header2_t h = page.header;
        cupsRasterWriteHeader2(raster, &h);
        std::vector<std::uint8_t> pixels = page.aPixels;
        cupsRasterWritePixels(raster, pixels.data(), static_cast<unsigned>(pixels.size()));
    }
    cupsRasterClose(raster);
    return bytes;
}

std::string MakeRaster(const std::vector<RasterPage>& pages) {
    std::vector<RawPage> raw;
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
        raw.push_back({h, Pixels(page)});
    }
    return WriteRawRaster(raw);
}

std::string MakePpm(const RasterPage& page) {
    // P6 has three bytes per pixel, so a gray page is painted in colour from a copy.
    RasterPage rgb = page;
    rgb.bGray = false;
    const std::vector<std::uint8_t> pixels = Pixels(rgb);
    return "P6\n" + std::to_string(page.nWidth) + " " + std::to_string(page.nHeight) + "\n255\n" +
           std::string(pixels.begin(), pixels.end());
}

namespace {

// Returns the first match as text, without its quotes; a missing key and an empty string both give
// "". The key goes into the pattern unescaped. Its closing quote keeps "paper" from matching
// "paper_source".
std::string Field(const std::string& object, const std::string& key) {
    const std::regex pattern("\"" + key + "\": (\"[^\"]*\"|[-0-9a-z.]+)");
    std::smatch match;
    if (!std::regex_search(object, match, pattern)) return "";
    std::string value = match[1];
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string InkfilterStream(const std::string& rcText, const std::string& ppm, const TempDir& dir,
                            std::string* error) {
    static std::atomic<int> runs{0};  // the tests run it side by side
    const std::string name = "inkfilter-" + std::to_string(++runs);
    const std::filesystem::path work = dir / name;
    std::filesystem::create_directories(work / "spool");
    const std::string rcPath = (work / "qnqx121rc").string();
    const std::string ppmPath = (work / "pages.ppm").string();
    WriteFile(rcPath, rcText);
    WriteFile(ppmPath, ppm);
    const RunResult direct =
        RunCommand({InkfilterPath(), "-pi", PaperInfoPath(), "-rc", rcPath, ppmPath}, "",
                   {"TMPDIR=" + (work / "spool").string()});
    if (direct.nExitStatus != 0 || direct.sOut.empty()) {
        *error = "inkfilter failed (" + std::to_string(direct.nExitStatus) + "): " + direct.sErr;
        return "";
    }
    return direct.sOut;
}

::testing::AssertionResult SameStream(const std::string& got, const std::string& want,
                                      const std::string& context) {
    if (!want.empty() && got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the driver's stream (" << got.size() << " bytes) differs from inkfilter's ("
           << want.size() << " bytes)" << (context.empty() ? "" : "\n") << context;
}

StreamSummary DecodeStream(const std::string& stream, const TempDir& dir) {
    // A new number per call keeps streams decoded in the same directory from overwriting each
    // other.
    static int runs = 0;
    const std::string path = (dir / ("decode-" + std::to_string(++runs) + ".prn")).string();
    WriteFile(path, stream);
    const RunResult result = RunCommand({InkviewPath(), path, "--json"});
    StreamSummary summary;
    summary.nStatus = result.nExitStatus;
    summary.sErr = result.sErr;
    // On failure there are no sheets, so callers look at nStatus first.
    if (summary.nStatus != 0) return summary;
    const std::string& json = result.sOut;
    const std::string marker = "\n    {\n      \"page\": ";
    for (std::size_t pos = json.find(marker); pos != std::string::npos;) {
        const std::size_t next = json.find(marker, pos + marker.size());
        // A sheet's text runs up to the next marker, or to the end of the JSON for the last one.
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
            // A null box leaves the default zeros, which Empty() reports as empty.
            if (m[2] != "null") {
                sheet.aBox[static_cast<std::size_t>(ink)] = {
                    std::atoi(m[3].str().c_str()), std::atoi(m[4].str().c_str()),
                    std::atoi(m[5].str().c_str()), std::atoi(m[6].str().c_str())};
            }
        }
        const std::size_t warnings = object.find("\"warnings\": [");
        // The searched text is 13 characters long, so this looks at the character after the
        // bracket. A list that is not empty is kept whole as one string, so the size of aWarnings
        // is not the number of warnings.
        if (warnings != std::string::npos && object.compare(warnings + 13, 1, "]") != 0) {
            sheet.aWarnings.push_back(
                object.substr(warnings, object.find(']', warnings) - warnings));
        }
        summary.aSheets.push_back(sheet);
    }
    return summary;
}

bool EndsWithFormFeedAndReset(const std::string& stream) {
    // The lengths are given because the zero byte in the second form would end a plain literal.
    return stream.ends_with(std::string("\x0C\x1B\x40", 3)) ||
           stream.ends_with(std::string("\x0C\x00\x1B\x40", 4));
}

DotScale DotScaleOf(const std::string& quality) {
    // Multiplied by DpiOf, Draft gives 600 by 150 dots per inch, Fast 600 by 300, Normal 600 by
    // 600, and any other name 1200 by 1200.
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
    // The newline belongs to the pattern, so "PAGE: 3 10" does not count as a sheet.
    const std::regex pattern("PAGE: ([0-9]+) 1\n");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        sheets.push_back(std::atoi((*it)[1].str().c_str()));
    }
    return sheets;
}

}  // namespace qn::cupstest
