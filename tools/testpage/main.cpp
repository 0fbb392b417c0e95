// testpage: writes PPM (P6) pages of exactly the printable size of a paper at
// a print resolution, for demos, benchmarks and end-to-end tests.
//
//   testpage --paperinf FILE [--paper A4] [--resolution Normal] [--pages N]
//            [--pattern chart|rect|ramp|white] [--color RRGGBB] [--rect X,Y,W,H]
//            [--steps N] [--page-marks] [-o FILE]
//   testpage --size WxH ...        (a raster size instead of a paper lookup)
//   testpage --paperinf FILE --paper A4 --resolution Fine --info
//            (prints "width height dpi" and writes no page)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tools/testpage/PaperGeometry.h"
#include "tools/testpage/Patterns.h"

namespace qn::testpage {
namespace {

// Settings for one run: ParseOptions overwrites these defaults in argument order, so a repeated
// option keeps its last value. A nSizeWidth of 0 means that no raster size was given and the paper
// lookup applies; an outputPath of "-" means standard output.
struct Options {
    std::string paperInfPath;
    std::string paper = "A4";
    std::string resolution = "Normal";
    int nSizeWidth = 0;
    int nSizeHeight = 0;
    int nPages = 1;
    bool bInfo = false;
    std::string outputPath = "-";
    PatternOptions pattern;
};

void PrintUsage() {
    std::fputs(
        "usage: testpage (--paperinf FILE [--paper NAME] [--resolution NAME] | --size WxH)\n"
        "                [--pages N] [--pattern chart|rect|ramp|white] [--color RRGGBB]\n"
        "                [--rect X,Y,W,H] [--steps N] [--page-marks] [--info] [-o FILE]\n"
        "  resolutions:",
        stderr);
    const char* separator = " ";
    for (const family::Quality& quality : family::kQualities) {
        std::fprintf(stderr, "%s%s (%d dpi)", separator, quality.pszName, quality.nPageDpi);
        separator = ", ";
    }
    std::fputs("\n", stderr);
}

// Accepts a whole decimal number from 0 to 1000000 and leaves *value untouched on failure. The end
// pointer catches both empty text (end == text) and trailing characters, as in "12x". A number too
// big for long is clamped by strtol and so fails the range test too.
bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 1000000) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Splits RRGGBB by shifting, with each cast keeping only the low byte: "FF8000" gives v =
// 0xFF8000, so r = 0xFF, g = 0x80 (from 0xFF80) and b = 0x00.
bool ParseColor(const char* text, Rgb* color) {
    if (std::strlen(text) != 6) {
        return false;
    }
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (*end != '\0') {
        return false;
    }
    *color = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v)};
    return true;
}

bool ParseRect(const char* text, Rect* rect) {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // The extra %c matches only if something follows the fourth number, so a count of exactly 4
    // proves that the text ended there: "1,2,3,4" passes, "1,2,3,4x" converts five fields and
    // fails. x and y may be negative, and an empty rectangle is accepted.
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &x, &y, &w, &h, &tail) != 4 || w < 0 || h < 0) {
        return false;
    }
    *rect = {x, y, w, h};
    return true;
}

// Both sides must lie in 1 to 65535. Since zero is refused, an accepted --size always leaves
// nSizeWidth above 0, which is how Run tells that it was given.
bool ParseSize(const char* text, int* w, int* h) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0 && *w <= 65535 &&
           *h <= 65535;
}

// Returns 0 when the options are complete, else the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        bool ok = true;
        // Options without a value are handled before the hasValue test, so they also work as the
        // last argument, and they continue past the extra ++i at the end of the loop.
        if (arg == "--info") {
            o->bInfo = true;
            continue;
        }
        if (arg == "--page-marks") {
            o->pattern.bPageMarks = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Help returns a nonzero status as well, because 0 would tell Run to go on and write
            // pages.
            PrintUsage();
            return 1;
        }
        if (!hasValue) {
            std::fprintf(stderr, "testpage: %s needs a value\n", arg.c_str());
            return 2;
        }
        if (arg == "--paperinf") {
            o->paperInfPath = value;
        } else if (arg == "--paper") {
            o->paper = value;
        } else if (arg == "--resolution") {
            o->resolution = value;
        } else if (arg == "--size") {
            ok = ParseSize(value, &o->nSizeWidth, &o->nSizeHeight);
        } else if (arg == "--pages") {
            ok = ParseInt(value, &o->nPages) && o->nPages >= 1;
        } else if (arg == "--pattern") {
            ok = ParsePattern(value, &o->pattern.kind);
        } else if (arg == "--color") {
            ok = ParseColor(value, &o->pattern.color);
        } else if (arg == "--rect") {
            ok = ParseRect(value, &o->pattern.rect);
            o->pattern.bHasRect = true;
        } else if (arg == "--steps") {
            ok = ParseInt(value, &o->pattern.nSteps);
        } else if (arg == "-o") {
            o->outputPath = value;
        } else {
            std::fprintf(stderr, "testpage: unknown option %s\n", arg.c_str());
            PrintUsage();
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "testpage: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
        // Steps over the value just used, so that it isn't read as an option itself.
        ++i;
    }
    // Checked even with --size, where the resolution still decides the dpi.
    if (ResolutionIndex(o->resolution) < 0) {
        std::fprintf(stderr, "testpage: unknown resolution %s\n", o->resolution.c_str());
        return 2;
    }
    if (o->nSizeWidth == 0 && o->paperInfPath.empty()) {
        std::fputs("testpage: give --paperinf FILE or --size WxH\n", stderr);
        PrintUsage();
        return 2;
    }
    return 0;
}

// Writes the pages one after another into a single stream, each with its own P6 header, reusing
// one row buffer of 3 bytes per pixel. Returns the exit status.
int WritePages(const Options& o, const PageGeometry& g) {
    std::FILE* out = o.outputPath == "-" ? stdout : std::fopen(o.outputPath.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "testpage: %s: cannot create the file\n", o.outputPath.c_str());
        return 1;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(g.nWidth) * 3);
    for (int page = 0; page < o.nPages; ++page) {
        // The page index is fixed at construction, so each page needs its own renderer.
        const PageRenderer renderer(o.pattern, g.nWidth, g.nHeight, page);
        std::fprintf(out, "P6\n%d %d\n255\n", g.nWidth, g.nHeight);
        for (int y = 0; y < g.nHeight; ++y) {
            renderer.RenderRow(y, row.data());
            std::fwrite(row.data(), 1, row.size(), out);
        }
    }
    // The stream's error flag stays set once a write fails, so one test after the loop covers
    // every fwrite. It has to be read before fclose, which ends the stream's life.
    const bool failed = std::ferror(out) != 0;
    // Buffered bytes may reach the disk only here, so a full disk can first show up in this
    // result. Standard output is flushed but left open, as it wasn't opened here.
    const bool closeFailed = out == stdout ? std::fflush(out) != 0 : std::fclose(out) != 0;
    if (failed || closeFailed) {
        std::fprintf(stderr, "testpage: %s: write failed\n", o.outputPath.c_str());
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    Options o;
    if (const int status = ParseOptions(argc, argv, &o); status != 0) {
        return status;
    }
    const int nResolution = ResolutionIndex(o.resolution);
    PageGeometry g;
    if (o.nSizeWidth > 0) {
        g = {o.nSizeWidth, o.nSizeHeight, ResolutionDpi(nResolution)};
    } else {
        std::string error;
        if (!ReadPageGeometry(o.paperInfPath, o.paper, nResolution, &g, &error)) {
            std::fprintf(stderr, "testpage: %s\n", error.c_str());
            return 1;
        }
    }
    if (o.bInfo) {
        std::printf("%d %d %d\n", g.nWidth, g.nHeight, g.nDpi);
        return 0;
    }
    if (o.pattern.title.empty()) {
        o.pattern.title = "QUARNEL QX TEST " + (o.nSizeWidth > 0 ? std::string() : o.paper + " ") +
                          o.resolution + " " + std::to_string(g.nDpi) + " DPI";
    }
    return WritePages(o, g);
}

}  // namespace
}  // namespace qn::testpage

int main(int argc, char** argv) {
    return qn::testpage::Run(argc, argv);
}
