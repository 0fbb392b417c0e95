// The dot model of the simulated print. A page is stamped line by line
// into a few rows of sample bits per ink, kept in a ring, and counted one
// row of picture pixels at a time, so memory stays small at any page size.
#include "tools/inkview/DotModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "engine/setup/PrintModeTraits.h"
#include "family/FamilyLookups.h"

namespace qn::inkview {

namespace {

// Samples are placed in half units (1/48000 inch). The sample pitch wanted
// is 5 half units, 2.6 micrometres: a picture pixel of 600 dots per inch is
// then 16 samples wide and one of 1200 dots per inch 8, so whole bytes of a
// sample row fall into one pixel; the smallest default dot spans a dozen
// samples across.
constexpr int kHalfUnits = 2;
constexpr int kMaxSamplePitch = 5;
// Sample rows summed per byte lane before the lanes are emptied: 31 rows of
// at most 8 samples stay below 256.
constexpr int kMaxLaneRows = 31;

int InputDpi(std::uint16_t wPrintMode) {
    switch (wPrintMode & 0xF00) {
        case 0x100:
            return 150;
        case 0x200:
            return 300;
        default:
            return 600;
    }
}

// The largest divisor of n that is at most kMaxSamplePitch.
int SamplePitchFor(int n) {
    for (int s = kMaxSamplePitch; s > 1; --s)
        if (n % s == 0) return s;
    return 1;
}

// Sets bits first..last (inclusive) of a row of 64-bit words.
void SetBits(std::uint64_t* words, int first, int last) {
    int w = first / 64;
    const int lastWord = last / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (first % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - last % 64);
    if (w == lastWord) {
        words[w] |= head & tail;
        return;
    }
    words[w++] |= head;
    while (w < lastWord) words[w++] = ~std::uint64_t{0};
    words[w] |= tail;
}

// Set bits in each byte of v, in that byte.
constexpr std::uint64_t ByteCounts(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

constexpr int PopCount(std::uint64_t v) {
    return static_cast<int>((ByteCounts(v) * 0x0101010101010101u) >> 56);
}

static_assert(PopCount(0xF0F0F0F0F0F0F0F1u) == 33 && ByteCounts(0xFF07) == 0x0803);

// Adds to counts[x] the set bits among bits x*n .. x*n+n-1 of the row, for
// pixels whose width is not a whole number of bytes.
void AddPixelCounts(const std::uint64_t* words, int pixels, int n, std::uint32_t* counts) {
    for (int x = 0; x < pixels; ++x)
        for (int first = x * n, left = n; left > 0;) {
            const int bit = first % 64;
            const int take = std::min(left, 64 - bit);
            const std::uint64_t mask =
                take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1) << bit;
            counts[x] += static_cast<std::uint32_t>(PopCount(words[first / 64] & mask));
            first += take;
            left -= take;
        }
}

// The sample spans of an ellipse with half axes rx, ry (samples) centred
// at (cx, cy) (samples, from the corner of sample 0), relative to the
// sample that holds the centre; `count` gets the samples it covers.
struct StampShape {
    std::vector<int> aRow, aFirst, aLast;
    int nCount = 0;
};

StampShape TraceEllipse(double rx, double ry, double cx, double cy) {
    StampShape shape;
    const int anchorX = static_cast<int>(std::floor(cx));
    const int anchorY = static_cast<int>(std::floor(cy));
    const int reach = static_cast<int>(std::ceil(ry)) + 1;
    for (int dj = -reach; dj <= reach; ++dj) {
        const double dy = (anchorY + dj + 0.5 - cy) / ry;
        if (std::fabs(dy) > 1.0) continue;
        const double half = rx * std::sqrt(1.0 - dy * dy);
        const int first = static_cast<int>(std::ceil(cx - half - 0.5));
        const int last = static_cast<int>(std::floor(cx + half - 0.5));
        if (first > last) continue;
        shape.aRow.push_back(dj);
        shape.aFirst.push_back(first - anchorX);
        shape.aLast.push_back(last - anchorX);
        shape.nCount += last - first + 1;
    }
    return shape;
}

// The ellipse traced with its axes scaled (each by at most 10 %, as little
// as will do) so that the samples it covers have the area it has: a dot of
// a given diameter covers that much paper, whatever its phase against the
// sample grid.
StampShape AreaTrueEllipse(double rx, double ry, double cx, double cy) {
    constexpr int kSteps = 50;
    constexpr double kStep = 0.002;
    const long target = std::lround(3.14159265358979 * rx * ry);
    StampShape best = TraceEllipse(rx, ry, cx, cy);
    long bestMiss = std::labs(best.nCount - target);
    for (int k = 1; k <= 2 * kSteps && bestMiss != 0; ++k)  // k: total distortion in steps
        for (int i = -std::min(k, kSteps); i <= std::min(k, kSteps) && bestMiss != 0; ++i) {
            const int left = k - std::abs(i);
            if (left > kSteps) continue;
            for (const int j : {-left, left}) {
                StampShape shape = TraceEllipse(rx * (1 + kStep * i), ry * (1 + kStep * j), cx, cy);
                const long miss = std::labs(shape.nCount - target);
                if (miss < bestMiss) {
                    bestMiss = miss;
                    best = std::move(shape);
                }
                if (left == 0) break;
            }
        }
    return best;
}

// A dot of ink amount `share` of its cell: the samples nearest its centre,
// by the distance that makes the cell a unit square (so the dot is a disc of
// the cell's proportions), as many as the amount's share of the cell's
// samples, among those of the cell (or, for more than a full cell, of a box
// of that area about the cell's centre). A dot of up to a full cell stays
// inside its cell, so dots never overlap their neighbours and cover what
// their amounts say, exactly.
StampShape AreaTrueCellDot(double share, double halfW, double halfH, double cx, double cy) {
    const double box = std::max(1.0, std::sqrt(share));
    // A sample's half is the margin that keeps a box of more than a cell
    // from holding fewer samples than the dot needs.
    const double margin = share > 1.0 ? 0.5 : 0.0;
    const double bx = box * halfW + margin, by = box * halfH + margin;
    const long target = std::lround(share * 4.0 * halfW * halfH);
    const int anchorX = static_cast<int>(std::floor(cx));
    const int anchorY = static_cast<int>(std::floor(cy));
    struct Candidate {
        double fDistance;
        int nRow, nColumn;  // relative to the anchor
    };
    std::vector<Candidate> candidates;
    const int reachX = static_cast<int>(std::ceil(bx)) + 1;
    const int reachY = static_cast<int>(std::ceil(by)) + 1;
    for (int dj = -reachY; dj <= reachY; ++dj) {
        const double v = anchorY + dj + 0.5 - cy;
        if (std::fabs(v) > by) continue;
        for (int di = -reachX; di <= reachX; ++di) {
            const double u = anchorX + di + 0.5 - cx;
            if (std::fabs(u) > bx) continue;
            candidates.push_back({(u / halfW) * (u / halfW) + (v / halfH) * (v / halfH), dj, di});
        }
    }
    const std::size_t take = std::min(candidates.size(), static_cast<std::size_t>(target));
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.fDistance < b.fDistance; });
    std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(take),
              [](const Candidate& a, const Candidate& b) {
                  return a.nRow != b.nRow ? a.nRow < b.nRow : a.nColumn < b.nColumn;
              });
    // The samples taken in a row lie side by side: their distance grows
    // away from the centre, and no two of a row are equally far.
    StampShape shape;
    for (std::size_t k = 0; k < take;) {
        std::size_t end = k + 1;
        while (end < take && candidates[end].nRow == candidates[k].nRow &&
               candidates[end].nColumn == candidates[end - 1].nColumn + 1)
            ++end;
        shape.aRow.push_back(candidates[k].nRow);
        shape.aFirst.push_back(candidates[k].nColumn);
        shape.aLast.push_back(candidates[end - 1].nColumn);
        shape.nCount += static_cast<int>(end - k);
        k = end;
    }
    return shape;
}

bool AnyBits(const std::uint64_t* words, int n) {
    for (int w = 0; w < n; ++w)
        if (words[w] != 0) return true;
    return false;
}

}  // namespace

DotGeometry GeometryOf(const DecodedPage& page) {
    const PageLayout& layout = page.layout;
    DotGeometry g;
    g.nDotPitch =
        kUnitsPerInch / (InputDpi(layout.wPrintMode) * HorizontalRepeat(layout.wPrintMode));
    const int feed = layout.pRow != nullptr ? layout.pRow->wFeedUnit : g.nDotPitch;
    g.nSubPasses = std::max(1, layout.nSubPasses);
    g.nLinePitch = feed * g.nSubPasses;
    if (g.nSubPasses > 1) {
        g.nSubPassStep = feed;
        g.aSubPass.assign(page.aPixelSubPass.begin(), page.aPixelSubPass.end());
    }
    return g;
}

SheetPlacement SheetOf(const Page& page, const DecodedPage& decoded) {
    constexpr int kUnitsPer120 = kUnitsPerInch / 120;
    constexpr int kUnitsPer600 = kUnitsPerInch / 600;
    const PageSetup& st = page.setup;
    const DotGeometry g = GeometryOf(decoded);
    SheetPlacement sheet;
    sheet.nTop = st.aMargins[0] * kUnitsPer600;
    sheet.nLeft = st.aMargins[2] * kUnitsPer600;
    sheet.nPrintWidth = decoded.image.Width() * g.nDotPitch;
    sheet.nPrintHeight = decoded.image.nLines * g.nLinePitch;
    // Margins of under 20 dots are sent as 11 on all four sides (mirror
    // printing may take some off the left), unless the paper is borderless,
    // whose margins are all 106 dots less than the paper's.
    const bool small = st.aMargins[0] < 20;
    const bool elevens = st.aMargins[0] == 11 && st.aMargins[1] == 11 && st.aMargins[3] == 11;
    sheet.bBorderless = small && !elevens;
    const family::Paper* paper = nullptr;
    for (const family::PaperCode& code : family::kPaperCodes)
        if (code.bSizeByte == st.bPaperCode) {
            paper = family::FirstPaperWithCode(code.wCode);
            break;
        }
    if (st.bPaperCode != 0xFF && paper != nullptr) {
        sheet.nWidth = paper->wWidth120 * kUnitsPer120;
        sheet.nHeight = paper->wHeight120 * kUnitsPer120;
    } else {
        // A size the printer knows only by its width (1/90 inch).
        sheet.nWidth = static_cast<int>(std::int64_t{st.wUserWidth} * kUnitsPerInch / 90);
        sheet.nHeight =
            std::max(1, sheet.nTop + sheet.nPrintHeight + st.aMargins[1] * kUnitsPer600);
        if (sheet.nWidth <= 0) sheet.nWidth = sheet.nLeft + sheet.nPrintWidth;
    }
    const int right = sheet.nLeft + sheet.nPrintWidth;
    const int bottom = sheet.nTop + sheet.nPrintHeight;
    sheet.aRunsOff[0] = sheet.nLeft < 0;
    sheet.aRunsOff[1] = sheet.nTop < 0;
    sheet.aRunsOff[2] = right > sheet.nWidth;
    sheet.aRunsOff[3] = bottom > sheet.nHeight;
    return sheet;
}

std::string ParseDotSizes(std::string_view text, DotSizes& sizes) {
    DotSizes parsed;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        const std::string_view part = i < 2 ? text.substr(0, comma) : text;
        if ((i < 2 && comma == std::string_view::npos) || part.empty())
            return "--dot-sizes needs three diameters in micrometres, small,medium,large "
                   "(for example 32,44,64)";
        double v = 0;
        const auto res = std::from_chars(part.data(), part.data() + part.size(), v);
        if (res.ec != std::errc() || res.ptr != part.data() + part.size() || !(v > 0) ||
            v > kMaxDotMicrons)
            return "--dot-sizes: '" + std::string(part) +
                   "' is not a diameter above 0 and up to 400 micrometres";
        parsed.aMicrons[i] = v;
        if (i < 2) text.remove_prefix(comma + 1);
    }
    if (parsed.aMicrons[0] > parsed.aMicrons[1] || parsed.aMicrons[1] > parsed.aMicrons[2])
        return "--dot-sizes: the diameters go from the small dot to the large one";
    sizes = parsed;
    return {};
}

DotShapes InkAmountShapes(const DecodedPage& page) {
    DotShapes shapes;
    shapes.aAmounts = page.layout.aDotAmounts;
    return shapes;
}

DotShapes DiameterShapes(const DotSizes& sizes) {
    DotShapes shapes;
    shapes.bDiameters = true;
    shapes.sizes = sizes;
    return shapes;
}

DotRaster::DotRaster(const PageImage& image, const DotGeometry& geometry, const DotShapes& shapes,
                     int nPixelWidth, int nPixelHeight, bool bInkCounts)
    : m_image(image), m_bTwoBits(image.nBitsPerPixel == 2), m_bInkCounts(bInkCounts) {
    const int pitch = geometry.nDotPitch * kHalfUnits;
    const int linePitch = geometry.nLinePitch * kHalfUnits;
    const int pixelW = nPixelWidth * kHalfUnits, pixelH = nPixelHeight * kHalfUnits;
    m_nSample = SamplePitchFor(std::gcd(std::gcd(pitch, linePitch), std::gcd(pixelW, pixelH)));
    m_nPixelSamplesX = pixelW / m_nSample;
    m_nPixelSamplesY = pixelH / m_nSample;
    m_nDotSamples = pitch / m_nSample;
    m_nLineSamples = linePitch / m_nSample;
    const std::int64_t pageWidth = std::int64_t{image.Width()} * pitch;
    const std::int64_t pageHeight = std::int64_t{image.nLines} * linePitch;
    m_nWidth = static_cast<int>((pageWidth + pixelW - 1) / pixelW);
    m_nHeight = static_cast<int>((pageHeight + pixelH - 1) / pixelH);
    m_nSampleRows = std::int64_t{m_nHeight} * m_nPixelSamplesY;
    m_nWords = (m_nWidth * m_nPixelSamplesX + 63) / 64;
    m_aSubPass = geometry.aSubPass;
    BuildStamps(geometry, shapes);
    m_nRing = m_nPixelSamplesY + m_nReachUp + m_nReachDown + m_nLineSamples + 2;
    for (auto& ring : m_aRing)
        ring.assign(static_cast<std::size_t>(m_nRing) * static_cast<std::size_t>(m_nWords), 0);
    for (auto& lanes : m_aLanes) lanes.assign(static_cast<std::size_t>(m_nWords), 0);
}

double DotRaster::SampleArea() const {
    const double side = m_nSample * kMicronsPerUnit / kHalfUnits;
    return side * side;
}

int DotRaster::StampSamples(int level) const {
    int n = 0;
    for (const Span& span : m_aStamps[static_cast<std::size_t>(level - 1)][0])
        n += span.nLast - span.nFirst + 1;
    return n;
}

// One stamp per dot size and sub-pass: the sample spans a dot covers,
// relative to the sample that holds its centre. Every dot of a sub-pass
// sits a whole number of samples from the first one, so one stamp serves
// them all exactly.
void DotRaster::BuildStamps(const DotGeometry& geometry, const DotShapes& shapes) {
    const double s = m_nSample;
    const int sub = std::max(1, geometry.nSubPasses);
    // The samples sit a quarter sample off the dots' centres: a disc then
    // has no symmetry on the grid, and its traced area can be matched to
    // one sample rather than to four.
    constexpr double kOffCentre = 0.25;
    const double cx = geometry.nDotPitch * kHalfUnits / 2.0 / s + kOffCentre;
    m_nAnchorColumn = static_cast<int>(std::floor(cx));
    m_aAnchorRow.assign(static_cast<std::size_t>(sub), 0);
    m_nReachUp = m_nReachDown = 0;
    const double halfW = geometry.nDotPitch * kHalfUnits / 2.0 / s;
    const double halfH = geometry.nLinePitch * kHalfUnits / 2.0 / s;
    for (int level = 1; level <= 3; ++level) {
        const double rx =
            shapes.sizes.ForLevel(level, m_bTwoBits) / 2.0 / kMicronsPerUnit * kHalfUnits / s;
        const double ry = rx * geometry.Stretch();
        // One-bit pages have a single level, whatever their amounts say.
        const int amount = shapes.aAmounts[static_cast<std::size_t>(m_bTwoBits ? level - 1 : 0)];
        const double share = static_cast<double>(amount) / kFullCellAmount;
        auto& perPass = m_aStamps[static_cast<std::size_t>(level - 1)];
        perPass.assign(static_cast<std::size_t>(sub), {});
        for (int p = 0; p < sub; ++p) {
            const double cy =
                (geometry.nLinePitch / 2.0 + (p - (sub - 1) / 2.0) * geometry.nSubPassStep) *
                    kHalfUnits / s +
                kOffCentre;
            const int anchorRow = static_cast<int>(std::floor(cy));
            m_aAnchorRow[static_cast<std::size_t>(p)] = anchorRow;
            const StampShape shape = shapes.bDiameters
                                         ? AreaTrueEllipse(rx, ry, cx, cy)
                                         : AreaTrueCellDot(share, halfW, halfH, cx, cy);
            for (std::size_t i = 0; i < shape.aRow.size(); ++i) {
                perPass[static_cast<std::size_t>(p)].push_back(
                    {shape.aRow[i], shape.aFirst[i], shape.aLast[i], 0});
                m_nReachUp = std::max(m_nReachUp, -(anchorRow + shape.aRow[i]));
                m_nReachDown = std::max(m_nReachDown, anchorRow + shape.aRow[i]);
            }
        }
    }
    for (int level = 1; level <= 3; ++level)
        for (int p = 0; p < sub; ++p)
            for (Span& span :
                 m_aStamps[static_cast<std::size_t>(level - 1)][static_cast<std::size_t>(p)])
                span.nSlot = m_aAnchorRow[static_cast<std::size_t>(p)] + span.nRow + m_nReachUp;
    m_aSlotRows.assign(static_cast<std::size_t>(m_nReachUp + m_nReachDown + 1), nullptr);
}

std::uint64_t* DotRaster::SampleRow(int ink, std::int64_t row) {
    return m_aRing[static_cast<std::size_t>(ink)].data() +
           static_cast<std::size_t>(row % m_nRing) * static_cast<std::size_t>(m_nWords);
}

void DotRaster::ClearRowsUpTo(std::int64_t lastRow) {
    lastRow = std::min(lastRow, m_nSampleRows - 1);
    for (; m_nClearedEnd <= lastRow; ++m_nClearedEnd)
        for (int ink = 0; ink < kInks; ++ink)
            std::fill_n(SampleRow(ink, m_nClearedEnd), m_nWords, 0);
}

// Stamps the dots of one line. Neighbouring dots of one size (and one
// sub-pass) form a run: where a stamp row is at least as wide as the dots
// are apart, the run's spans of that row join into one.
void DotRaster::StampLine(int line) {
    const int width = m_image.Width();
    const int columns = m_nWords * 64;
    const std::int64_t firstRow = std::int64_t{line} * m_nLineSamples - m_nReachUp;
    const auto passOf = [&](int x) {
        return m_aSubPass.empty() ? 0 : m_aSubPass[static_cast<std::size_t>(x)];
    };
    for (int ink = 0; ink < kInks; ++ink) {
        for (std::size_t k = 0; k < m_aSlotRows.size(); ++k) {
            const std::int64_t r = firstRow + static_cast<std::int64_t>(k);
            m_aSlotRows[k] = r >= m_nFloor && r < m_nSampleRows ? SampleRow(ink, r) : nullptr;
        }
        const std::uint8_t* row = m_image.Row(ink, line);
        const int perByte = 8 / m_image.nBitsPerPixel;
        for (int x = 0; x < width;) {
            if (x % perByte == 0 && row[x / perByte] == 0) {
                x += perByte;
                continue;
            }
            const int level = m_image.Level(ink, line, x);
            if (level == 0) {
                ++x;
                continue;
            }
            const int pass = passOf(x);
            int end = x + 1;
            while (end < width && m_image.Level(ink, line, end) == level && passOf(end) == pass)
                ++end;
            const int column0 = m_nAnchorColumn + x * m_nDotSamples;
            const int column1 = m_nAnchorColumn + (end - 1) * m_nDotSamples;
            for (const Span& span :
                 m_aStamps[static_cast<std::size_t>(level - 1)][static_cast<std::size_t>(pass)]) {
                std::uint64_t* bits = m_aSlotRows[static_cast<std::size_t>(span.nSlot)];
                if (bits == nullptr) continue;
                const bool joined = span.nLast - span.nFirst + 1 >= m_nDotSamples;
                for (int column = column0; column <= column1; column += m_nDotSamples) {
                    const int first = std::max(0, column + span.nFirst);
                    const int last =
                        std::min(columns - 1, (joined ? column1 : column) + span.nLast);
                    if (first <= last) SetBits(bits, first, last);
                    if (joined) break;
                }
            }
            x = end;
        }
    }
}

// Adds one sample row to the byte lanes: red is absorbed under cyan or
// black, green under magenta or black, blue under yellow or black.
void DotRaster::AccumulateRow(std::int64_t row) {
    const std::uint64_t* black = SampleRow(3, row);
    const bool anyBlack = AnyBits(black, m_nWords);
    for (int ink = 0; ink < kInks; ++ink) {
        const std::uint64_t* bits = SampleRow(ink, row);
        const bool any = ink == 3 ? anyBlack : AnyBits(bits, m_nWords);
        if (m_bInkCounts && any) {
            auto& lanes = m_aLanes[static_cast<std::size_t>(3 + ink)];
            for (int w = 0; w < m_nWords; ++w)
                if (bits[w] != 0) lanes[static_cast<std::size_t>(w)] += ByteCounts(bits[w]);
            m_aLanesUsed[static_cast<std::size_t>(3 + ink)] = true;
        }
        if (ink == 3 || !(any || anyBlack)) continue;
        auto& lanes = m_aLanes[static_cast<std::size_t>(ink)];
        for (int w = 0; w < m_nWords; ++w)
            if (const std::uint64_t v = bits[w] | black[w]; v != 0)
                lanes[static_cast<std::size_t>(w)] += ByteCounts(v);
        m_aLanesUsed[static_cast<std::size_t>(ink)] = true;
    }
}

void DotRaster::FlushCounts(CoverageRow& out) {
    const int bytesPerPixel = m_nPixelSamplesX / 8;
    for (int plane = 0; plane < kPlanes; ++plane) {
        if (!m_aLanesUsed[static_cast<std::size_t>(plane)]) continue;
        m_aLanesUsed[static_cast<std::size_t>(plane)] = false;
        std::uint32_t* counts = plane < 3 ? out.aChannel[static_cast<std::size_t>(plane)].data()
                                          : out.aInk[static_cast<std::size_t>(plane - 3)].data();
        auto& lanes = m_aLanes[static_cast<std::size_t>(plane)];
        for (int w = 0; w < m_nWords; ++w) {
            std::uint64_t v = lanes[static_cast<std::size_t>(w)];
            if (v == 0) continue;
            lanes[static_cast<std::size_t>(w)] = 0;
            for (int i = 0; i < 8; ++i, v >>= 8) {
                const int x = (w * 8 + i) / bytesPerPixel;
                if (x < m_nWidth) counts[x] += static_cast<std::uint32_t>(v & 0xFF);
            }
        }
    }
    m_nLaneRows = 0;
}

void DotRaster::SeekRow(int y) {
    m_nNextRow = std::clamp(y, 0, m_nHeight);
    const std::int64_t top = std::int64_t{m_nNextRow} * m_nPixelSamplesY;
    // The first line whose dots reach down to the row; rows above it are
    // left alone, since the ring holds only the rows from here on.
    const std::int64_t line = (top - m_nReachDown + m_nLineSamples - 1) / m_nLineSamples;
    m_nNextLine = static_cast<int>(std::clamp<std::int64_t>(line, 0, m_image.nLines));
    m_nFloor = top;
    m_nClearedEnd = top;
    for (auto& ring : m_aRing) std::fill(ring.begin(), ring.end(), 0);
    for (auto& lanes : m_aLanes) std::fill(lanes.begin(), lanes.end(), 0);
    m_aLanesUsed = {};
    m_nLaneRows = 0;
}

void DotRaster::NextRow(CoverageRow& out) {
    for (auto& v : out.aChannel) v.assign(static_cast<std::size_t>(m_nWidth), 0);
    for (auto& v : out.aInk) v.assign(m_bInkCounts ? static_cast<std::size_t>(m_nWidth) : 0, 0);
    if (m_nNextRow >= m_nHeight) return;
    const std::int64_t top = std::int64_t{m_nNextRow} * m_nPixelSamplesY;
    const std::int64_t end = top + m_nPixelSamplesY;
    while (m_nNextLine < m_image.nLines &&
           std::int64_t{m_nNextLine} * m_nLineSamples - m_nReachUp < end) {
        ClearRowsUpTo(std::int64_t{m_nNextLine} * m_nLineSamples + m_nReachDown);
        StampLine(m_nNextLine++);
    }
    ClearRowsUpTo(end - 1);
    const bool lanes = m_nPixelSamplesX % 8 == 0;
    for (std::int64_t r = top; r < end; ++r) {
        if (lanes) {
            AccumulateRow(r);
            if (++m_nLaneRows == kMaxLaneRows) FlushCounts(out);
            continue;
        }
        // Pixels that are not whole bytes wide: count them one by one.
        const std::uint64_t* black = SampleRow(3, r);
        std::vector<std::uint64_t> mixed(static_cast<std::size_t>(m_nWords));
        for (int ink = 0; ink < kInks; ++ink) {
            const std::uint64_t* bits = SampleRow(ink, r);
            if (m_bInkCounts)
                AddPixelCounts(bits, m_nWidth, m_nPixelSamplesX,
                               out.aInk[static_cast<std::size_t>(ink)].data());
            if (ink == 3) continue;
            for (int w = 0; w < m_nWords; ++w)
                mixed[static_cast<std::size_t>(w)] = bits[w] | black[w];
            AddPixelCounts(mixed.data(), m_nWidth, m_nPixelSamplesX,
                           out.aChannel[static_cast<std::size_t>(ink)].data());
        }
    }
    if (lanes) FlushCounts(out);
    ++m_nNextRow;
}

}  // namespace qn::inkview
