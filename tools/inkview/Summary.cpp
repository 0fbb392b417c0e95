// Page reports. The text form is for reading, the JSON form for scripts; both
// carry the same facts.
#include "tools/inkview/Summary.h"

#include <algorithm>
#include <cstdio>

namespace qn::inkview {

namespace {

// Masks to the low byte, so the result is two upper-case digits whatever the caller passes: 0x1A3
// gives "A3". The reports use it for single command bytes, without a 0x prefix.
std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// The mask keeps the text at six characters, so with its terminator it fits the eight-byte buffer;
// 0x600 gives "0x0600".
std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return buf;
}

// Formats with a fixed number of decimals, so 12.345 with one digit gives "12.3". snprintf cuts
// off whatever does not fit the buffer instead of overrunning it. The decimal point follows the C
// locale, and the JSON numbers built from this need it to be a dot.
std::string Fixed(double v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Returns the string with its surrounding quotes, so callers must not add their own. Bytes from
// 0x80 up pass through unchanged, which makes the output valid UTF-8 only if the input was.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the "below 0x20"
        // test; the cast keeps them out of the escape branch.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Values other than the three listed fall through to the default text, so a newly supported depth
// needs its own case here.
std::string BitDepthText(std::uint8_t b) {
    switch (b) {
        case 0x00:
            return "black only, 1 bit per pixel";
        case 0x10:
            return "four inks, 1 bit per pixel";
        case 0x30:
            return "black only, 2 bits per pixel (dot sizes)";
        default:
            return "four inks, 2 bits per pixel (dot sizes)";
    }
}

// Needs pRow to be set, also when no row matched the keys: the layout then describes table row 1,
// and the text says so.
std::string LayoutText(const PageLayout& l) {
    const RasterMethod& r = *l.pRow;
    std::string s = "print mode " + Hex4(l.wPrintMode) + ", raster method " +
                    std::to_string(l.nRasterMethod) + " (" + l.sMethodNote + "); table row " +
                    std::to_string(l.nTableRow);
    if (!l.bRowMatched) s += " (no row has these keys: row 1 is used)";
    s += ": " + std::to_string(r.wSteps) + (r.wSteps == 1 ? " store" : " stores") + ", " +
         std::to_string(r.bBlockRows) + " rows per block, feed unit " +
         std::to_string(r.wFeedUnit) + "/24000 inch";
    if (l.nSubPasses > 1) s += ", " + std::to_string(l.nSubPasses) + " sub-passes per line";
    if (l.bFinalBlocks) s += ", shortened page end";
    return s;
}

// The dots behind the simulated print, and where they sit.
std::string DotModelText(const PageReport& rep) {
    const DecodedPage& d = *rep.pDecoded;
    const DotGeometry g = GeometryOf(d);
    std::string s;
    if (rep.dotShapes.bDiameters) {
        const auto& um = rep.dotShapes.sizes.aMicrons;
        s = d.layout.bTwoBits ? "dots of " + Fixed(um[0], 1) + ", " + Fixed(um[1], 1) + " and " +
                                    Fixed(um[2], 1) + " micrometres (small, medium, large)"
                              : "dots of " + Fixed(um[2], 1) + " micrometres";
    } else {
        const auto& a = rep.dotShapes.aAmounts;
        const auto share = [&](int amount) {
            return std::to_string(amount) + " (" + Fixed(100.0 * amount / kFullCellAmount, 0) +
                   " %)";
        };
        s = d.layout.bTwoBits ? "dots of the ink amounts " + share(a[0]) + ", " + share(a[1]) +
                                    " and " + share(a[2]) + " of a cell (small, medium, large)"
                              : "dots of a full cell";
        s += ", cells of " + Fixed(g.nDotPitch * kMicronsPerUnit, 1) + " x " +
             Fixed(g.nLinePitch * kMicronsPerUnit, 1) + " micrometres";
    }
    s += ", " + std::to_string(kUnitsPerInch / g.nDotPitch) + " dots per inch across, lines " +
         Fixed(g.nLinePitch * kMicronsPerUnit, 1) + " micrometres apart";
    if (rep.dotShapes.bDiameters && g.Stretch() > 1.0)
        s += ", dots " + Fixed(g.Stretch(), 0) + " times as tall as wide";
    if (g.nSubPasses > 1)
        s += ", " + std::to_string(g.nSubPasses) + " sub-passes " +
             Fixed(g.nSubPassStep * kMicronsPerUnit, 1) + " micrometres apart";
    return s;
}

// The sheet and where the printable area lies on it.
std::string SheetText(const SheetPlacement& sheet) {
    const auto inch = [](int units) {
        return Fixed(static_cast<double>(units) / kUnitsPerInch, 2);
    };
    std::string s = inch(sheet.nWidth) + " x " + inch(sheet.nHeight) +
                    " inch, the printable area from " + inch(sheet.nLeft) + " inch left and " +
                    inch(sheet.nTop) + " inch down";
    if (sheet.bBorderless) s += "; borderless";
    static constexpr const char* kEdges[] = {"left", "top", "right", "bottom"};
    std::string edges;
    for (std::size_t i = 0; i < sheet.aRunsOff.size(); ++i)
        if (sheet.aRunsOff[i]) edges += (edges.empty() ? "" : ", ") + std::string(kEdges[i]);
    if (!edges.empty()) s += "; the print runs off the " + edges + " edge";
    if (edges.find(',') != std::string::npos) s += "s";
    return s;
}

}  // namespace

// Percentage of the page's pixels that hold a dot of this ink. Dots of each size count alike, so
// it measures placed dots and not the paper area they cover: 50 dots on 100 by 10 pixels give 5.0,
// small or large.
double InkCoverage(const DecodedPage& page, int ink) {
    // The width turns into a double before the multiplication, so a large page cannot overflow
    // int.
    const double pixels = static_cast<double>(page.image.Width()) * page.image.nLines;
    // A page without lines or row bytes reports 0 instead of dividing by zero.
    if (pixels <= 0) return 0.0;
    const auto& d = page.stats.aDots[static_cast<std::size_t>(ink)];
    return 100.0 * static_cast<double>(d[1] + d[2] + d[3]) / pixels;
}

// Searches upward from the bottom, so it stops at the first line with ink in any plane. Testing
// whole bytes is enough, since a non-zero byte holds at least one dot in either bit depth. The
// result counts from 0, and -1 means a blank page.
int LastInkLine(const PageImage& image) {
    for (int y = image.nLines - 1; y >= 0; --y)
        for (int ink = 0; ink < kInks; ++ink) {
            const std::uint8_t* row = image.Row(ink, y);
            for (int i = 0; i < image.nRowBytes; ++i)
                if (row[i] != 0) return y;
        }
    return -1;
}

// Smallest box around one ink's dots, with x1 and y1 one past the last dot, so x1 - x0 is the
// width. Whole zero bytes are skipped first, and only the two edge bytes of a row are examined
// pixel by pixel.
InkBounds InkBox(const PageImage& image, int ink) {
    // The box starts inside out, with its low edges at the far side and its high edges at 0, so
    // the first inked row replaces all four values through min and max.
    InkBounds box{image.Width(), image.nLines, 0, 0};
    const int perByte = 8 / image.nBitsPerPixel;
    for (int y = 0; y < image.nLines; ++y) {
        const std::uint8_t* row = image.Row(ink, y);
        int first = 0;
        while (first < image.nRowBytes && row[first] == 0) ++first;
        // Besides skipping blank rows, this guarantees a non-zero byte for the scans below, which
        // carry no bounds checks of their own.
        if (first == image.nRowBytes) continue;
        int last = image.nRowBytes - 1;
        while (row[last] == 0) --last;
        // Example with two bits per pixel: if byte 3 is 0x10 and the only ink, x0 starts at 12 and
        // moves to 13, the pixel with level 1. x1 starts at 16 and comes back to 14, so the row
        // spans 13 to 14.
        int x0 = first * perByte;
        while (image.Level(ink, y, x0) == 0) ++x0;
        int x1 = (last + 1) * perByte;
        while (image.Level(ink, y, x1 - 1) == 0) --x1;
        // Rows are visited top down, so y0 stays at the first inked row and y + 1 can simply
        // overwrite the bottom edge.
        box = {std::min(box.x0, x0), std::min(box.y0, y), std::max(box.x1, x1), y + 1};
    }
    // Any dot makes x1 at least 1, so 0 can only mean that the plane is empty. The JSON report
    // repeats this test to write null.
    return box.x1 == 0 ? InkBounds{} : box;
}

std::string TextSummaryHeader(const std::string& streamName, const Job& job, std::size_t nPages) {
    return streamName + ": " + std::to_string(nPages) + (nPages == 1 ? " page" : " pages") +
           ", preamble of " + std::to_string(job.nZeroBytes / 256) + " zero blocks\n";
}

std::string TextPageSummary(const PageReport& rep) {
    std::string s;
    const Page& p = *rep.pPage;
    const DecodedPage& d = *rep.pDecoded;
    const PageSetup& st = p.setup;
    s += "\npage " + std::to_string(p.nNumber) + " (setup at offset " + std::to_string(st.nOffset) +
         ")\n";
    s += "  resolution   " + ResolutionName(st.aResolution) + "\n";
    s += "  bit depth    49 " + Hex2(p.bRowBitDepth) + ": " + BitDepthText(p.bRowBitDepth) + "\n";
    s += "  compression  4D " + Hex2(st.bCompression) + " (method 3)\n";
    s += std::string("  direction    44 ") + Hex2(st.bDirection) +
         (st.bDirection == 0 ? ": bidirectional\n" : ": one direction\n");
    s += "  media        " + MediaName(st.bMedia) + " (4E 05 " + Hex2(st.bMedia) +
         "), thickness 4E 04 " + Hex2(st.bThickness) + "\n";
    s += "  paper        " + PaperName(st.bPaperCode, st.wUserWidth) + " (73 " +
         Hex2(st.bPaperCode) + "), " + SourceName(st.bSource) + " (54 " + Hex2(st.bSource) + ")\n";
    s += "  margins      top " + std::to_string(st.aMargins[0]) + ", bottom " +
         std::to_string(st.aMargins[1]) + ", left " + std::to_string(st.aMargins[2]) + ", right " +
         std::to_string(st.aMargins[3]) + " (600-dpi dots)\n";
    s += "  sheet        " + SheetText(SheetOf(p, d)) + "\n";
    s += "  pass layout  \"P\" 80 " + Hex2(st.bPassA) + " " + Hex2(st.bPassB) + ": " +
         LayoutText(d.layout) + "\n";
    s += "  row bytes    " + std::to_string(p.wRowBytes) + " (" + std::to_string(d.image.Width()) +
         " pixels per ink row)\n";
    const int last = LastInkLine(d.image);
    s += "  lines        " + std::to_string(d.image.nLines) + " addressed, last ink on line " +
         (last < 0 ? std::string("none") : std::to_string(last)) + "\n";
    s += "  blocks       " + std::to_string(d.stats.nBlocks) + " in " +
         std::to_string(d.stats.nSteps) + " steps, " + std::to_string(d.stats.nInkRows) +
         " row records\n";
    s += "  paper feed   " + std::to_string(d.stats.nFeed) + "/24000 inch (" +
         Fixed(static_cast<double>(d.stats.nFeed) / 24000.0, 3) + " inch)";
    if (p.bTailMarker)
        s += ", tail held back (\"t\" at offset " + std::to_string(p.nTailOffset) + ")";
    s += "\n";
    s += "  head check   " +
         (d.stats.nHeadMisplaced == 0
              ? std::string("every ink row sits where the feeds put the head")
              : std::to_string(d.stats.nHeadMisplaced) + " ink rows misplaced") +
         "\n";
    for (int ink = 0; ink < kInks; ++ink) {
        const auto& c = d.stats.aDots[static_cast<std::size_t>(ink)];
        s += std::string("  dots ") + kInkNames[ink] + "       " +
             std::to_string(c[1] + c[2] + c[3]);
        if (d.layout.bTwoBits)
            s += " (small " + std::to_string(c[1]) + ", medium " + std::to_string(c[2]) +
                 ", large " + std::to_string(c[3]) + ")";
        s += ", coverage " + Fixed(InkCoverage(d, ink), 3) + "%\n";
    }
    if (rep.bPrintModelled) s += "  print model  " + DotModelText(rep) + "\n";
    for (const std::string& n : d.aNotes) s += "  note         " + n + "\n";
    for (const std::string& w : d.aWarnings) s += "  warning      " + w + "\n";
    for (const std::string& f : rep.aImages) s += "  wrote        " + f + "\n";
    return s;
}

std::string CancelVerdict(int nPage) {
    return "cancelled inside page " + std::to_string(nPage) + ": every command whole";
}

std::string TextSummaryEnd(const std::string& streamName, int nCancelledPage) {
    if (nCancelledPage == 0) return {};
    return "\n" + streamName + ": " + CancelVerdict(nCancelledPage) + "\n";
}

std::string JsonSummaryHeader(const std::string& streamName, const Job& job, std::size_t nPages) {
    return "{\n  \"stream\": " + JsonString(streamName) +
           ",\n  \"zero_bytes\": " + std::to_string(job.nZeroBytes) +
           ",\n  \"page_count\": " + std::to_string(nPages) + ",\n  \"pages\": [";
}

std::string JsonPageSummary(const PageReport& rep, bool bFirst) {
    std::string s;
    const Page& p = *rep.pPage;
    const DecodedPage& d = *rep.pDecoded;
    const PageSetup& st = p.setup;
    const PageLayout& l = d.layout;
    s += bFirst ? "\n" : ",\n";
    s += "    {\n      \"page\": " + std::to_string(p.nNumber) +
         ",\n      \"setup_offset\": " + std::to_string(st.nOffset) + ",\n";
    s += "      \"resolution\": " + JsonString(ResolutionName(st.aResolution)) + ",\n";
    s += "      \"bit_depth\": " + JsonString(Hex2(p.bRowBitDepth)) +
         ",\n      \"four_inks\": " + (l.bFourInks ? "true" : "false") +
         ",\n      \"bits_per_pixel\": " + std::to_string(d.image.nBitsPerPixel) + ",\n";
    s += "      \"compression\": " + JsonString(Hex2(st.bCompression)) +
         ",\n      \"bidirectional\": " + (st.bDirection == 0 ? "true" : "false") + ",\n";
    s += "      \"media\": " + JsonString(MediaName(st.bMedia)) +
         ",\n      \"media_byte\": " + JsonString(Hex2(st.bMedia)) +
         ",\n      \"thickness\": " + std::to_string(st.bThickness) + ",\n";
    s += "      \"paper\": " + JsonString(PaperName(st.bPaperCode, st.wUserWidth)) +
         ",\n      \"paper_code\": " + JsonString(Hex2(st.bPaperCode)) +
         ",\n      \"paper_source\": " + JsonString(SourceName(st.bSource)) + ",\n";
    s += "      \"margins\": {\"top\": " + std::to_string(st.aMargins[0]) +
         ", \"bottom\": " + std::to_string(st.aMargins[1]) +
         ", \"left\": " + std::to_string(st.aMargins[2]) +
         ", \"right\": " + std::to_string(st.aMargins[3]) + "},\n";
    s += "      \"pass_bytes\": " + JsonString(Hex2(st.bPassA) + " " + Hex2(st.bPassB)) + ",\n";
    s += "      \"print_mode\": " + JsonString(Hex4(l.wPrintMode)) +
         ",\n      \"raster_method\": " + std::to_string(l.nRasterMethod) +
         ",\n      \"method_note\": " + JsonString(l.sMethodNote) +
         ",\n      \"table_row\": " + std::to_string(l.nTableRow) +
         ",\n      \"row_matched\": " + (l.bRowMatched ? "true" : "false") +
         ",\n      \"sub_passes\": " + std::to_string(l.nSubPasses) + ",\n";
    s += "      \"row_bytes\": " + std::to_string(p.wRowBytes) +
         ",\n      \"width\": " + std::to_string(d.image.Width()) +
         ",\n      \"lines\": " + std::to_string(d.image.nLines) +
         ",\n      \"last_ink_line\": " + std::to_string(LastInkLine(d.image)) + ",\n";
    s += "      \"steps\": " + std::to_string(d.stats.nSteps) +
         ",\n      \"blocks\": " + std::to_string(d.stats.nBlocks) +
         ",\n      \"row_records\": " + std::to_string(d.stats.nInkRows) +
         ",\n      \"paper_feed\": " + std::to_string(d.stats.nFeed) +
         ",\n      \"tail_held\": " + (p.bTailMarker ? "true" : "false") +
         ",\n      \"cut\": " + (d.bCut ? "true" : "false") +
         ",\n      \"head_misplaced\": " + std::to_string(d.stats.nHeadMisplaced) + ",\n";
    s += "      \"inks\": {";
    for (int ink = 0; ink < kInks; ++ink) {
        const auto& c = d.stats.aDots[static_cast<std::size_t>(ink)];
        s += std::string(ink == 0 ? "\n" : ",\n") + "        \"" + kInkNames[ink] +
             "\": {\"dots\": " + std::to_string(c[1] + c[2] + c[3]) + ", \"levels\": [" +
             std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " + std::to_string(c[3]) +
             "], \"coverage_percent\": " + Fixed(InkCoverage(d, ink), 4);
        const InkBounds box = InkBox(d.image, ink);
        s += box.x1 == 0 ? ", \"box\": null}"
                         : ", \"box\": [" + std::to_string(box.x0) + ", " + std::to_string(box.y0) +
                               ", " + std::to_string(box.x1) + ", " + std::to_string(box.y1) + "]}";
    }
    s += "\n      },\n";
    if (rep.bPrintModelled && rep.dotShapes.bDiameters) {
        const auto& um = rep.dotShapes.sizes.aMicrons;
        s += "      \"dot_microns\": [" + Fixed(um[0], 2) + ", " + Fixed(um[1], 2) + ", " +
             Fixed(um[2], 2) + "],\n";
    }
    const auto& amounts = d.layout.aDotAmounts;
    s += "      \"dot_amounts\": [" + std::to_string(amounts[0]) + ", " +
         std::to_string(amounts[1]) + ", " + std::to_string(amounts[2]) + "],\n";
    const SheetPlacement sheet = SheetOf(p, d);
    s += "      \"sheet\": {\"width\": " + std::to_string(sheet.nWidth) +
         ", \"height\": " + std::to_string(sheet.nHeight) +
         ", \"left\": " + std::to_string(sheet.nLeft) + ", \"top\": " + std::to_string(sheet.nTop) +
         "},\n";
    s += std::string("      \"borderless\": ") + (sheet.bBorderless ? "true" : "false") + ",\n";
    s += "      \"mirrored\": ";
    s += d.stats.eMirror == MirrorEvidence::kMirrored
             ? "\"yes\""
             : (d.stats.eMirror == MirrorEvidence::kAsSent ? "\"no\"" : "\"unknown\"");
    s += ",\n      \"notes\": [";
    for (std::size_t n = 0; n < d.aNotes.size(); ++n)
        s += (n ? ", " : "") + JsonString(d.aNotes[n]);
    s += "],\n      \"warnings\": [";
    for (std::size_t w = 0; w < d.aWarnings.size(); ++w)
        s += (w ? ", " : "") + JsonString(d.aWarnings[w]);
    s += "],\n      \"images\": [";
    for (std::size_t f = 0; f < rep.aImages.size(); ++f)
        s += (f ? ", " : "") + JsonString(rep.aImages[f]);
    s += "]\n    }";
    return s;
}

std::string JsonSummaryEnd(bool bAnyPage, int nCancelledPage, const std::string& error) {
    std::string s = bAnyPage ? "\n  ]" : "]";
    s += ",\n  \"cancelled_in_page\": " +
         (nCancelledPage == 0 ? std::string("null") : std::to_string(nCancelledPage));
    if (!error.empty()) s += ",\n  \"error\": " + JsonString(error);
    return s + "\n}\n";
}

}  // namespace qn::inkview
