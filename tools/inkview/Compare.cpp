// Comparison of two streams by what they print: the dots of every ink on
// every page, and the settings of every page setup.
#include "tools/inkview/Compare.h"

#include <algorithm>
#include <cstring>

#include "tools/inkview/Summary.h"

namespace qn::inkview {

namespace {

// Compares decoded pages dot level by dot level and turns the result into a text report.
// CompareJobs walks the pages both jobs have, checking setup, pass layout and then the inks
// through CompareInk, and any mismatch clears its identical flag. Reading a level outside an image
// gives 0, so pages of different size can be compared over their larger extent, and surplus area
// counts as a difference only where it holds dots.
int LevelOrBlank(const PageImage& img, int ink, int line, int x) {
    if (line >= img.nLines || x >= img.Width()) return 0;
    return img.Level(ink, line, x);
}

std::uint64_t Dots(const DecodedPage& p, int ink) {
    // The second index is the dot level, so entry 0 is left out and the three printing levels add
    // up regardless of size.
    const auto& c = p.stats.aDots[static_cast<std::size_t>(ink)];
    return c[1] + c[2] + c[3];
}

// Names of the setup commands whose values differ.
std::string SetupDifferences(const PageSetup& a, const PageSetup& b) {
    std::string s;
    const auto note = [&s](bool differ, const char* what) {
        // The separator is added only once s holds a name, so two differences read as "first,
        // second" and none leaves the string empty, which the caller takes as equal setups.
        if (differ) s += (s.empty() ? "" : ", ") + std::string(what);
    };
    note(std::memcmp(a.aResolution, b.aResolution, sizeof a.aResolution) != 0, "resolution \"R\"");
    note(a.bBitDepth != b.bBitDepth, "bit depth \"I\"");
    note(a.bCompression != b.bCompression, "compression \"M\"");
    note(a.bDirection != b.bDirection, "direction \"D\"");
    note(a.bThickness != b.bThickness, "thickness \"N\" 04");
    note(a.bMedia != b.bMedia, "media \"N\" 05");
    // Two fields belong to one command here, so a change in either or both is named once.
    note(a.bPassA != b.bPassA || a.bPassB != b.bPassB, "pass layout \"P\"");
    note(a.bSource != b.bSource, "paper source \"T\"");
    note(a.bPaperCode != b.bPaperCode || a.wUserWidth != b.wUserWidth, "paper size \"s\"");
    note(std::memcmp(a.aMargins, b.aMargins, sizeof a.aMargins) != 0, "margins \"S\"");
    return s;
}

}  // namespace

InkDifference CompareInk(const PageImage& a, const PageImage& b, int ink) {
    InkDifference d;
    const int lines = std::max(a.nLines, b.nLines);
    const int width = std::max(a.Width(), b.Width());
    // Raw rows can be compared only if both images pack pixels alike; with other row sizes or bit
    // depths the same bytes could mean different dots.
    const bool sameShape = a.nRowBytes == b.nRowBytes && a.nBitsPerPixel == b.nBitsPerPixel;
    for (int y = 0; y < lines; ++y) {
        // Equal rows are skipped whole, so the slow pixel loop runs only for rows that differ, lie
        // beyond one image or have another shape.
        if (sameShape && y < a.nLines && y < b.nLines &&
            std::memcmp(a.Row(ink, y), b.Row(ink, y), static_cast<std::size_t>(a.nRowBytes)) == 0)
            continue;
        for (int x = 0; x < width; ++x) {
            const int la = LevelOrBlank(a, ink, y, x);
            const int lb = LevelOrBlank(b, ink, y, x);
            if (la == lb) continue;
            // The count is tested before it is raised, so only the first mismatch, in reading
            // order, records its position and levels.
            if (d.nPixels++ == 0) {
                d.nFirstLine = y;
                d.nFirstColumn = x;
                d.nLevelA = la;
                d.nLevelB = lb;
            }
        }
    }
    return d;
}

std::string ComparePageCounts(std::size_t nPagesA, std::size_t nPagesB, bool& identical) {
    if (nPagesA == nPagesB) return {};
    identical = false;
    return "page count differs: " + std::to_string(nPagesA) + " and " + std::to_string(nPagesB) +
           "\n";
}

std::string ComparePages(const Page& pa, const DecodedPage& a, const Page& pb, const DecodedPage& b,
                         bool& identical) {
    std::string s;
    const std::string page = "page " + std::to_string(pa.nNumber);
    if (const std::string diff = SetupDifferences(pa.setup, pb.setup); !diff.empty()) {
        identical = false;
        s += page + ": page setups differ in " + diff + "\n";
    }
    if (a.layout.wPrintMode != b.layout.wPrintMode ||
        a.layout.nRasterMethod != b.layout.nRasterMethod) {
        identical = false;
        s += page + ": pass layouts differ (raster method " +
             std::to_string(a.layout.nRasterMethod) + " / " +
             std::to_string(b.layout.nRasterMethod) + ")\n";
    }
    for (int ink = 0; ink < kInks; ++ink) {
        const InkDifference d = CompareInk(a.image, b.image, ink);
        const std::string name = page + " " + kInkNames[ink];
        if (d.nPixels == 0) {
            s += name + ": identical (" + std::to_string(Dots(a, ink)) + " dots)\n";
            continue;
        }
        identical = false;
        s += name + ": " + std::to_string(d.nPixels) + " pixels differ, first at line " +
             std::to_string(d.nFirstLine) + " column " + std::to_string(d.nFirstColumn) +
             " (level " + std::to_string(d.nLevelA) + " / " + std::to_string(d.nLevelB) +
             "); dots " + std::to_string(Dots(a, ink)) + " / " + std::to_string(Dots(b, ink)) +
             "\n";
    }
    return s;
}

std::string CompareVerdict(bool identical) {
    return identical ? "the streams print the same\n" : "the streams differ\n";
}

}  // namespace qn::inkview
