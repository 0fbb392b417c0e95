// Test-page patterns. The chart holds what shows a print's faults at a
// glance: the primaries and secondaries, grey and ink ramps, a smooth hue
// sweep, fine lines of one to four pixels and text-sized detail, inside white
// margins. The other patterns are simple on purpose, so that a test can say
// exactly where ink belongs.
#include "tools/testpage/Patterns.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/testpage/Font5x7.h"

namespace qn::testpage {

namespace {

constexpr Rgb kWhite = {0xFF, 0xFF, 0xFF};
constexpr Rgb kBlack = {0x00, 0x00, 0x00};

void Put(std::uint8_t* row, int x, Rgb c) {
    std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void FillSpan(std::uint8_t* row, int x0, int x1, Rgb c) {
    for (int x = x0; x < x1; ++x) {
        Put(row, x, c);
    }
}

std::uint8_t Mix(int from, int to, int t, int tMax) {
    return static_cast<std::uint8_t>(from + (to - from) * t / std::max(tMax, 1));
}

Rgb Blend(Rgb a, Rgb b, int t, int tMax) {
    return {Mix(a.r, b.r, t, tMax), Mix(a.g, b.g, t, tMax), Mix(a.b, b.b, t, tMax)};
}

// Fully saturated colour of hue h in 0 .. 1535 (six segments of 256).
Rgb Hue(int h) {
    const int seg = h / 256;
    const auto f = static_cast<std::uint8_t>(h % 256);
    const auto g = static_cast<std::uint8_t>(255 - f);
    switch (seg) {
        case 0:
            return {255, f, 0};
        case 1:
            return {g, 255, 0};
        case 2:
            return {0, 255, f};
        case 3:
            return {0, g, 255};
        case 4:
            return {f, 0, 255};
        default:
            return {255, 0, g};
    }
}

std::string PageLabel(int nPageIndex) {
    return "PAGE " + std::to_string(nPageIndex + 1);
}

}  // namespace

bool ParsePattern(const std::string& name, Pattern* kind) {
    if (name == "chart") {
        *kind = Pattern::kChart;
    } else if (name == "rect") {
        *kind = Pattern::kRect;
    } else if (name == "ramp") {
        *kind = Pattern::kRamp;
    } else if (name == "white") {
        *kind = Pattern::kWhite;
    } else {
        return false;
    }
    return true;
}

PageRenderer::PageRenderer(const PatternOptions& options, int nWidth, int nHeight, int nPageIndex)
    : options_(options), nWidth_(nWidth), nPageIndex_(nPageIndex) {
    nMargin_ = std::max(2, std::min(nWidth, nHeight) / 25);
    nInnerLeft_ = std::min(nMargin_, nWidth);
    nInnerWidth_ = std::max(0, nWidth - 2 * nMargin_);
    if (!options_.bHasRect) {
        options_.rect = {nWidth / 3, nHeight / 3, nWidth / 3, nHeight / 3};
    }
    // Chart sections, top to bottom, in percent of the height inside the margins.
    struct Share {
        int nPercent;
        void (PageRenderer::*pfnRender)(int, int, std::uint8_t*) const;
    };
    constexpr std::array<Share, 7> kShares = {{
        {7, &PageRenderer::RenderTitle},
        {12, &PageRenderer::RenderPatches},
        {12, &PageRenderer::RenderGreyRamps},
        {22, &PageRenderer::RenderHueSweep},
        {12, &PageRenderer::RenderInkRamps},
        {17, &PageRenderer::RenderFineLines},
        {18, &PageRenderer::RenderTextDetail},
    }};
    const int nInnerHeight = std::max(0, nHeight - 2 * nMargin_);
    int nTop = nMargin_;
    for (const Share& s : kShares) {
        const int h = nInnerHeight * s.nPercent / 100;
        sections_.push_back({nTop, h, s.pfnRender});
        nTop += h;
    }
}

void PageRenderer::RenderRow(int y, std::uint8_t* row) const {
    FillSpan(row, 0, nWidth_, kWhite);
    switch (options_.kind) {
        case Pattern::kWhite:
            break;
        case Pattern::kRect: {
            const Rect& r = options_.rect;
            if (y >= r.y && y < r.y + r.h) {
                FillSpan(row, std::clamp(r.x, 0, nWidth_), std::clamp(r.x + r.w, 0, nWidth_),
                         options_.color);
            }
            break;
        }
        case Pattern::kRamp:
            for (int x = 0; x < nWidth_; ++x) {
                int v = 0;
                if (options_.nSteps >= 2) {
                    const int level = x * options_.nSteps / nWidth_;
                    v = 255 - level * 255 / (options_.nSteps - 1);
                } else {
                    v = nWidth_ > 1 ? 255 - x * 255 / (nWidth_ - 1) : 255;
                }
                const auto g = static_cast<std::uint8_t>(v);
                Put(row, x, {g, g, g});
            }
            break;
        case Pattern::kChart:
            RenderChartRow(y, row);
            break;
    }
    if (options_.bPageMarks) {
        RenderPageMarks(y, row);
    }
}

void PageRenderer::RenderChartRow(int y, std::uint8_t* row) const {
    for (const Section& s : sections_) {
        if (y >= s.nTop && y < s.nTop + s.nHeight) {
            const int gap = std::max(1, s.nHeight / 12);  // white between sections
            if (y - s.nTop < s.nHeight - gap) {
                (this->*s.pfnRender)(y - s.nTop, s.nHeight - gap, row);
            }
            return;
        }
    }
}

void PageRenderer::RenderTitle(int y, int h, std::uint8_t* row) const {
    const std::string text = options_.title.empty()
                                 ? PageLabel(nPageIndex_)
                                 : options_.title + "  " + PageLabel(nPageIndex_);
    const int nFitWidth = nInnerWidth_ / std::max<int>(1, 6 * static_cast<int>(text.size()));
    const int nScale = std::max(1, std::min(h / 9, nFitWidth));
    RenderText(text, nScale, y - (h - 7 * nScale) / 2, nInnerLeft_, row);
}

constexpr std::array<Rgb, PageRenderer::kPatchCount> kPatches = {{
    {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0xFF},
    {0xFF, 0xFF, 0x00},  // cyan, magenta, yellow
    {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00},
    {0x00, 0x00, 0xFF},  // red, green, blue
    {0x00, 0x00, 0x00},
    {0x80, 0x80, 0x80},  // black, mid grey
}};

void PageRenderer::RenderPatches(int y, int, std::uint8_t* row) const {
    (void)y;
    for (int i = 0; i < kPatchCount; ++i) {
        const Rect r = Patch(i);
        FillSpan(row, r.x, r.x + r.w, kPatches[static_cast<std::size_t>(i)]);
    }
}

Rgb PageRenderer::PatchColor(int i) {
    return kPatches[static_cast<std::size_t>(i)];
}

Rect PageRenderer::Patch(int i) const {
    const Section& s = *std::find_if(sections_.begin(), sections_.end(), [](const Section& c) {
        return c.pfnRender == &PageRenderer::RenderPatches;
    });
    const int pitch = nInnerWidth_ / kPatchCount;
    const int gap = std::max(1, pitch / 10);
    return {nInnerLeft_ + i * pitch, s.nTop, pitch - gap, s.nHeight - std::max(1, s.nHeight / 12)};
}

// A smooth ramp from white to black above eleven steps of 10 %.
void PageRenderer::RenderGreyRamps(int y, int h, std::uint8_t* row) const {
    const int w = nInnerWidth_;
    if (y < h / 2) {
        for (int x = 0; x < w; ++x) {
            Put(row, nInnerLeft_ + x, Blend(kWhite, kBlack, x, w - 1));
        }
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int step = x * 11 / std::max(w, 1);
        Put(row, nInnerLeft_ + x, Blend(kWhite, kBlack, step, 10));
    }
}

Rect PageRenderer::GreyStep(int step) const {
    const Section& s = *std::find_if(sections_.begin(), sections_.end(), [](const Section& c) {
        return c.pfnRender == &PageRenderer::RenderGreyRamps;
    });
    const int h = s.nHeight - std::max(1, s.nHeight / 12);
    const int w = std::max(nInnerWidth_, 1);
    // The first column of a step: the first x with x * 11 / w reaching it.
    const auto first = [&](int k) { return (k * w + 10) / 11; };
    return {nInnerLeft_ + first(step), s.nTop + h / 2, first(step + 1) - first(step), h - h / 2};
}

// Hue across the page; from white at the top to full colour in the middle
// and to black at the bottom.
void PageRenderer::RenderHueSweep(int y, int h, std::uint8_t* row) const {
    const int w = nInnerWidth_;
    const int t = y * 512 / std::max(h, 1);
    for (int x = 0; x < w; ++x) {
        const Rgb pure = Hue(x * 1536 / std::max(w, 1));
        const Rgb c = t < 256 ? Blend(kWhite, pure, t, 255) : Blend(pure, kBlack, t - 256, 255);
        Put(row, nInnerLeft_ + x, c);
    }
}

// One ramp per ink: white to cyan, magenta, yellow and black.
void PageRenderer::RenderInkRamps(int y, int h, std::uint8_t* row) const {
    constexpr std::array<Rgb, 4> kInks = {
        {{0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, kBlack}};
    const int strip = std::max(1, h / 4);
    const int i = std::min(y / strip, 3);
    if (y % strip >= strip - std::max(1, strip / 6)) {
        return;  // white between the strips
    }
    const int w = nInnerWidth_;
    for (int x = 0; x < w; ++x) {
        Put(row, nInnerLeft_ + x, Blend(kWhite, kInks[static_cast<std::size_t>(i)], x, w - 1));
    }
}

// Vertical lines of 1 to 4 pixels, horizontal lines of 1 to 4 pixels and a fan
// of thin diagonals, side by side.
void PageRenderer::RenderFineLines(int y, int h, std::uint8_t* row) const {
    const int third = nInnerWidth_ / 3;
    const int left = nInnerLeft_;
    for (int x = 0; x < third; ++x) {
        const int width = 1 + x * 4 / std::max(third, 1);
        if (x % (2 * width) < width) {
            Put(row, left + x, kBlack);
        }
    }
    for (int x = 0; x < third; ++x) {
        const int width = 1 + x * 4 / std::max(third, 1);
        if (y % (2 * width) < width) {
            Put(row, left + third + x, {0x00, 0x00, 0xC0});
        }
    }
    // Twelve lines from the lower left corner of the last third.
    const double dy = static_cast<double>(h - 1 - y);
    for (int x = 0; x < third; ++x) {
        const double dx = static_cast<double>(x);
        for (int k = 0; k < 12; ++k) {
            const double angle = (k + 0.5) * (3.14159265358979 / 2.0) / 12.0;
            if (std::fabs(dx * std::sin(angle) - dy * std::cos(angle)) < 0.5) {
                Put(row, left + 2 * third + x, {0xC0, 0x00, 0x00});
                break;
            }
        }
    }
}

// Lines of text at three sizes, the smallest one pixel per font dot.
void PageRenderer::RenderTextDetail(int y, int h, std::uint8_t* row) const {
    static const std::array<const char*, 3> kLines = {
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789",
        "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS - 1/2 3.4 5:6",
        "SPHINX OF BLACK QUARTZ: JUDGE MY VOW",
    };
    const int nBase = std::max(1, nWidth_ / 1200);  // the same look at every resolution
    int top = 0;
    for (int nScale = nBase; nScale <= 3 * nBase; nScale += nBase) {
        const int lineHeight = 10 * nScale;
        for (const char* text : kLines) {
            if (top + lineHeight > h) {
                return;
            }
            if (y >= top && y < top + lineHeight) {
                RenderText(text, nScale, y - top, nInnerLeft_, row);
                return;
            }
            top += lineHeight;
        }
    }
}

// Font rows of text at scale nScale; y is the line inside the text's 7 rows.
void PageRenderer::RenderText(const std::string& text, int nScale, int y, int nLeft,
                              std::uint8_t* row) const {
    if (y < 0 || y >= 7 * nScale) {
        return;
    }
    const int glyphRow = y / nScale;
    const int right = nInnerLeft_ + nInnerWidth_;
    int x = nLeft;
    for (char c : text) {
        const auto* glyph = FindGlyph(c);
        for (int col = 0; col < 5 && glyph != nullptr; ++col) {
            if (((*glyph)[static_cast<std::size_t>(glyphRow)] >> (4 - col) & 1) == 0) {
                continue;
            }
            const int x0 = x + col * nScale;
            FillSpan(row, std::min(x0, right), std::min(x0 + nScale, right), kBlack);
        }
        x += 6 * nScale;
        if (x >= right) {
            return;
        }
    }
}

void PageRenderer::RenderPageMarks(int y, std::uint8_t* row) const {
    const int size = std::max(2, nMargin_ / 2);
    const int top = nMargin_ / 4;
    if (y < top || y >= top + size) {
        return;
    }
    for (int i = 0; i <= nPageIndex_; ++i) {
        const int x0 = nMargin_ + i * 2 * size;
        FillSpan(row, std::min(x0, nWidth_), std::min(x0 + size, nWidth_), kBlack);
    }
}

}  // namespace qn::testpage
