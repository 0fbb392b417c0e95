// The test-page patterns, rendered one raster line at a time so that a page
// of any size needs only one line of memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::testpage {

enum class Pattern { kChart, kRect, kRamp, kWhite };

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

struct Rect {
    int x;
    int y;
    int w;
    int h;
};

struct PatternOptions {
    Pattern kind = Pattern::kChart;
    Rgb color = {0xFF, 0x00, 0x00};  // the rect pattern's colour
    bool bHasRect = false;           // otherwise the middle third of the page
    Rect rect = {};
    int nSteps = 0;           // ramp: 0 smooth, else that many grey steps
    bool bPageMarks = false;  // page k gets k + 1 small black squares at the top left
    std::string title;        // first line of the chart
};

// Parses a pattern name ("chart", "rect", "ramp", "white").
bool ParsePattern(const std::string& name, Pattern* kind);

class PageRenderer {
  public:
    PageRenderer(const PatternOptions& options, int nWidth, int nHeight, int nPageIndex);

    // Writes line y (3 bytes R, G, B per pixel) into row.
    void RenderRow(int y, std::uint8_t* row) const;

    // Where the chart prints grey step `step` (0 white to 10 black, in
    // steps of 10 %), in page pixels.
    Rect GreyStep(int step) const;

    // The chart's colour patches: cyan, magenta, yellow, red, green, blue,
    // black and mid grey; the colour and place of patch i (0 to 7).
    static constexpr int kPatchCount = 8;
    static Rgb PatchColor(int i);
    Rect Patch(int i) const;

  private:
    struct Section {
        int nTop;
        int nHeight;
        void (PageRenderer::*pfnRender)(int y, int h, std::uint8_t* row) const;
    };

    void RenderChartRow(int y, std::uint8_t* row) const;
    void RenderTitle(int y, int h, std::uint8_t* row) const;
    void RenderPatches(int y, int h, std::uint8_t* row) const;
    void RenderGreyRamps(int y, int h, std::uint8_t* row) const;
    void RenderHueSweep(int y, int h, std::uint8_t* row) const;
    void RenderInkRamps(int y, int h, std::uint8_t* row) const;
    void RenderFineLines(int y, int h, std::uint8_t* row) const;
    void RenderTextDetail(int y, int h, std::uint8_t* row) const;
    void RenderText(const std::string& text, int nScale, int y, int nLeft, std::uint8_t* row) const;
    void RenderPageMarks(int y, std::uint8_t* row) const;

    PatternOptions options_;
    int nWidth_;
    int nPageIndex_;
    int nMargin_;
    int nInnerLeft_;
    int nInnerWidth_;
    std::vector<Section> sections_;
};

}  // namespace qn::testpage
