// Writes docs/QUALITIES.md: what every quality prints of the test chart.
//
// The chart (testpage's, on a printable area of 2.4 x 3.2 inches of A4 paper)
// is printed by the real inkfilter at every quality, in colour and in mono,
// and its stream decoded as inkview decodes it. For each colour patch and
// grey step, the middle of it (three fifths across and down):
//  - the mean ink amount per ink: every dot counts the ink amount of its
//    level, a full cell of the quality's grid counts 1023 (100 %);
//  - the CIE L*a*b* (D65) of inkview's simulated print with the dot model of
//    ink amounts (the inks as ideal filters on white paper);
//  - the CIEDE2000 colour difference from the same patch printed at Normal.
//
// Usage: gen_quality_table > docs/QUALITIES.md (inkfilter is the build's).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/setup/PrintModeTraits.h"
#include "tools/inkview/DotModel.h"
#include "tools/inkview/ImageWriter.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"
#include "tools/testpage/Patterns.h"

namespace {

using qn::inkview::kFullCellAmount;
using qn::inkview::kInks;

// The chart's printable area, 600-dpi dots.
constexpr int kChartWidth = 1440;
constexpr int kChartHeight = 1920;
constexpr int kGreySteps = 11;

struct Quality {
    const char* pszName;
    int nScale;  // 600-dpi dots per page pixel
};
constexpr std::array<Quality, 6> kQualities = {
    {{"Draft", 4}, {"Fast", 2}, {"Normal", 1}, {"Fine", 1}, {"Photo", 1}, {"Highest", 1}}};
constexpr int kReference = 2;  // Normal

struct Lab {
    double l = 0, a = 0, b = 0;
};

// What one quality prints of one area of the chart.
struct Measure {
    std::array<double, kInks> aAmount{};  // of a full cell
    Lab lab;
};

// A patch or grey step of the chart, and its name in the table.
struct Area {
    std::string sName;
    qn::testpage::Rect rect;  // page pixels at 600 dpi
};

std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/gen_quality_table-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        std::perror("gen_quality_table: mkdtemp");
        std::exit(1);
    }
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "gen_quality_table: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The chart as PPM at the page size of one scale.
std::string ChartPage(int scale) {
    const int w = kChartWidth / scale, h = kChartHeight / scale;
    qn::testpage::PatternOptions options;
    options.kind = qn::testpage::Pattern::kChart;
    options.title = "QUARNEL QX QUALITIES";
    const qn::testpage::PageRenderer chart(options, w, h, 0);
    std::string page = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        chart.RenderRow(y, row.data());
        page.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return page;
}

// Runs inkfilter on the pages; its standard output.
std::string Print(const std::string& dir, const std::string& pages, const char* quality,
                  const char* color) {
    const std::string rc = dir + "/rc";
    WriteFile(rc, std::string("[QX121]\nPaperType=A4\nRResolution=") + quality +
                      "\nColorOrMono=" + color + "\n");
    const std::string out = dir + "/stream.prn";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(null, 2);
        execl(QN_INKFILTER, QN_INKFILTER, "-pi", (dir + "/paperinf").c_str(), "-rc", rc.c_str(),
              pages.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "gen_quality_table: inkfilter failed at %s %s\n", quality, color);
        std::exit(1);
    }
    return ReadFile(out);
}

// CIE L*a*b* (D65) of linear sRGB light.
Lab LabOf(double r, double g, double b) {
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 colour difference (kL = kC = kH = 1).
double DeltaE2000(const Lab& p, const Lab& q) {
    constexpr double kPi = 3.14159265358979323846;
    const auto deg = [&](double rad) { return rad * 180 / kPi; };
    const auto rad = [&](double d) { return d * kPi / 180; };
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    const double gFactor = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + gFactor) * p.a, a2 = (1 + gFactor) * q.a;
    const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.l - p.l, dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
    const double lMean = (p.l + q.l) / 2, cMean = (cp1 + cp2) / 2;
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hMean = (h1 + h2) / 2;
        else
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
                     0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cMeanP7 = std::pow(cMean, 7);
    const double rC = 2 * std::sqrt(cMeanP7 / (cMeanP7 + std::pow(25.0, 7)));
    const double sL = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sC = 1 + 0.045 * cMean, sH = 1 + 0.015 * cMean * t;
    const double rT = -std::sin(rad(2 * dTheta)) * rC;
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) +
                     rT * (dC / sC) * (dH / sH));
}

// The middle three fifths of an area, in page pixels of the scale.
qn::testpage::Rect Middle(const qn::testpage::Rect& r, int scale) {
    const int x = r.x / scale, y = r.y / scale, w = r.w / scale, h = r.h / scale;
    return {x + w / 5, y + h / 5, w * 3 / 5, h * 3 / 5};
}

// Measures every area of one printed chart.
std::vector<Measure> MeasureChart(const std::string& streamBytes, int scale,
                                  const std::vector<Area>& areas) {
    const std::span<const std::uint8_t> stream(
        reinterpret_cast<const std::uint8_t*>(streamBytes.data()), streamBytes.size());
    qn::inkview::Job job;
    qn::inkview::DecodedPage page;
    if (qn::inkview::ParseStream(stream, job) || job.aPages.empty() ||
        qn::inkview::DecodePage(stream, job.aPages[0], {}, page)) {
        std::fprintf(stderr, "gen_quality_table: the stream does not decode\n");
        std::exit(1);
    }
    const qn::inkview::DotGeometry g = qn::inkview::GeometryOf(page);
    const qn::inkview::PixelSize pixel = qn::inkview::PicturePixel(g, {});
    qn::inkview::DotRaster raster(page.image, g, qn::inkview::InkAmountShapes(page), pixel.nWidth,
                                  pixel.nHeight);
    const int across = qn::HorizontalRepeat(page.layout.wPrintMode);
    const int down = qn::OutputLinesPerSourceLine(page.layout.wPrintMode);
    const int rowsPerLine = std::max(1, g.SquareRepeat());
    const double samples = raster.SamplesPerPixel();
    const auto& amounts = page.layout.aDotAmounts;

    std::vector<Measure> out(areas.size());
    int first = raster.Height(), last = 0;  // picture rows the areas span
    std::vector<qn::testpage::Rect> dots;   // each area in dots and lines
    for (const Area& area : areas) {
        const qn::testpage::Rect m = Middle(area.rect, scale);
        dots.push_back({m.x * across, m.y * down, m.w * across, m.h * down});
        first = std::min(first, m.y * down * rowsPerLine);
        last = std::max(last, (m.y + m.h) * down * rowsPerLine);
    }
    std::vector<std::array<double, 3>> light(areas.size());
    std::vector<double> pixels(areas.size());
    qn::inkview::CoverageRow row;
    raster.SeekRow(first);
    for (int y = first; y < std::min(last, raster.Height()); ++y) {
        raster.NextRow(row);
        const int line = y / rowsPerLine;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const qn::testpage::Rect& d = dots[i];
            if (line < d.y || line >= d.y + d.h) continue;
            for (int x = d.x; x < d.x + d.w; ++x) {
                for (std::size_t c = 0; c < 3; ++c)
                    light[i][c] +=
                        (samples - row.aChannel[c][static_cast<std::size_t>(x)]) / samples;
                pixels[i] += 1;
                if (y % rowsPerLine != 0) continue;
                for (int ink = 0; ink < kInks; ++ink) {
                    const int level = page.image.Level(ink, line, x);
                    if (level > 0)
                        out[i].aAmount[static_cast<std::size_t>(ink)] +=
                            amounts[static_cast<std::size_t>(page.layout.bTwoBits ? level - 1 : 0)];
                }
            }
        }
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const double cells = static_cast<double>(dots[i].w) * dots[i].h;
        for (double& a : out[i].aAmount) a /= cells * kFullCellAmount;
        out[i].lab =
            LabOf(light[i][0] / pixels[i], light[i][1] / pixels[i], light[i][2] / pixels[i]);
    }
    return out;
}

std::string Fixed(double v, int digits) {
    // No "-0.0": a value that rounds to zero is zero.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -digits)) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::vector<Area> ChartAreas() {
    qn::testpage::PatternOptions options;
    options.kind = qn::testpage::Pattern::kChart;
    const qn::testpage::PageRenderer chart(options, kChartWidth, kChartHeight, 0);
    static constexpr const char* kPatchNames[] = {"cyan",  "magenta", "yellow", "red",
                                                  "green", "blue",    "black",  "mid grey"};
    std::vector<Area> areas;
    for (int i = 0; i < qn::testpage::PageRenderer::kPatchCount; ++i) {
        const qn::testpage::Rgb c = qn::testpage::PageRenderer::PatchColor(i);
        char rgb[32];
        std::snprintf(rgb, sizeof rgb, " (%d, %d, %d)", c.r, c.g, c.b);
        areas.push_back({std::string(kPatchNames[i]) + rgb, chart.Patch(i)});
    }
    for (int step = 0; step < kGreySteps; ++step)
        areas.push_back({"grey " + std::to_string(step * 10) + " %", chart.GreyStep(step)});
    return areas;
}

}  // namespace

int main() {
    const std::string dir = TempDir();
    WriteFile(dir + "/paperinf", "A4:quality chart\t" + std::to_string(kChartWidth) + "\t" +
                                     std::to_string(kChartHeight) + "\n");
    const std::vector<Area> areas = ChartAreas();
    // measured[color][quality][area]
    std::array<std::array<std::vector<Measure>, kQualities.size()>, 2> measured;
    for (std::size_t q = 0; q < kQualities.size(); ++q) {
        const std::string pages = dir + "/chart.ppm";
        WriteFile(pages, ChartPage(kQualities[q].nScale));
        for (int mono = 0; mono < 2; ++mono)
            measured[static_cast<std::size_t>(mono)][q] =
                MeasureChart(Print(dir, pages, kQualities[q].pszName, mono ? "Mono" : "Color"),
                             kQualities[q].nScale, areas);
        std::remove(pages.c_str());
    }
    std::remove((dir + "/rc").c_str());
    std::remove((dir + "/stream.prn").c_str());
    std::remove((dir + "/paperinf").c_str());
    rmdir(dir.c_str());

    std::string md = R"(# What the qualities print

Made by `tools/gen/quality_table` (`cmake --build build --target regen_quality_table`
rewrites this file; a test makes it again and compares). Do not edit.

The test chart of `testpage`, on a printable area of 2.4 x 3.2 inches of A4 paper, is
printed by `inkfilter` at every quality, in colour and in mono (model QX121, plain paper,
the default settings otherwise), and the stream is decoded as `inkview` decodes it. For
the middle of each colour patch and grey step:

- **C, M, Y, K**: the mean ink amount of the dots, in per cent of a full cell of the
  quality's grid (each dot counts the amount its level takes away in the halftoner:
  a full cell is 1023);
- **L\*, a\*, b\***: CIE L\*a\*b\* (D65) of `inkview`'s simulated print, whose dots cover
  their amounts' share of the paper (the inks as ideal filters on white paper);
- **ΔE00**: the CIEDE2000 difference from the same patch at Normal.

)";
    for (int mono = 0; mono < 2; ++mono) {
        md += mono ? "## Mono\n" : "## Colour\n";
        for (std::size_t i = 0; i < areas.size(); ++i) {
            md += "\n### " + areas[i].sName + "\n\n";
            md += "| Quality | C | M | Y | K | L* | a* | b* | ΔE00 |\n";
            md += "|---|---|---|---|---|---|---|---|---|\n";
            const Lab& reference = measured[static_cast<std::size_t>(mono)][kReference][i].lab;
            for (std::size_t q = 0; q < kQualities.size(); ++q) {
                const Measure& m = measured[static_cast<std::size_t>(mono)][q][i];
                md += std::string("| ") + kQualities[q].pszName;
                for (const double a : m.aAmount) md += " | " + Fixed(100 * a, 1);
                md += " | " + Fixed(m.lab.l, 1) + " | " + Fixed(m.lab.a, 1) + " | " +
                      Fixed(m.lab.b, 1) + " | " + Fixed(DeltaE2000(reference, m.lab), 1) + " |\n";
            }
        }
        md += "\n";
    }
    std::fputs(md.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
