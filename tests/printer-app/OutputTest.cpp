// What a job of every document format prints: the stream the application
// writes into the printer's file device is byte for byte the stream that
// inkfilter makes of the same page with the same resource-file settings,
// for every quality, colour and monochrome, bordered, borderless and
// envelope papers, one copy and three; and it decodes, monochrome without
// C, M or Y dots.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "family/Family.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/printer-app/AppServer.h"
#include "tests/printer-app/SampleDocuments.h"
#include "tests/printer-app/TestPages.h"

namespace qn::apptest {
namespace {

namespace fs = std::filesystem;

enum class Format { kPwgRaster, kJpeg, kPng, kPdf };

struct PaperCase {
    const char* pszPaper;    // PaperType the job must print on
    const char* pszPwgName;  // the job's media
    bool bBorderless;
};
constexpr PaperCase kPapers[] = {
    {"A4", "iso_a4_210x297mm", false},
    {"Letter", "na_letter_8.5x11in", false},
    {"QnPostC4x6_B", "na_index-4x6_4x6in", true},
    {"Env10", "na_number-10_4.125x9.5in", false},
};

struct QualityCase {
    const char* pszQuality;
    int nDpi;
    int nPrintQuality;
    bool bPhoto;
};
constexpr QualityCase kQualities[] = {
    {"Draft", 150, 3, false}, {"Fast", 300, 4, false}, {"Normal", 600, 3, false},
    {"Fine", 600, 4, false},  {"Photo", 600, 5, true}, {"Highest", 600, 5, false},
};

// One job of the matrix: every quality per format, the papers, colour and
// copies taken in turn so that each format meets each of them.
struct Case {
    const QualityCase& quality;
    const PaperCase& paper;
    bool bMono;
    int nCopies;
    bool bCollate;
};

std::vector<Case> CasesOf(int nFormat) {
    std::vector<Case> cases;
    for (int q = 0; q < 6; ++q) {
        const int copies = q % 3 == 2 ? 3 : 1;
        cases.push_back(
            {kQualities[q], kPapers[(q + nFormat) % 4], (q + nFormat) % 2 == 1, copies, q == 2});
    }
    return cases;
}

int PointsToPixels(int nPoints, int nDpi) {
    return static_cast<int>(std::lround(nPoints * nDpi / 72.0));
}

class Output : public ::testing::TestWithParam<Format> {
  protected:
    void SetUp() override {
        const std::string why = AppServer::Unavailable();
        if (!why.empty()) {
            if (RunningUnderCi()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        std::string reason;
        ASSERT_TRUE(server_.Start(&reason)) << reason;
        ASSERT_TRUE(server_.AddPrinter("qx121", "qx121", &reason)) << reason;
    }

    // The document of a case and the page the engine must get from it.
    bool MakeDocument(const Case& c, const std::string& path, Page* expected, std::string* format) {
        const int dpi = c.quality.nDpi;
        int sheetW = 0;
        int sheetH = 0;
        SheetSize(c.paper.pszPwgName, dpi, &sheetW, &sheetH);
        Page chart = ChartPage(c.paper.pszPaper, c.quality.pszQuality, dir_.Path().string());
        // Where the printable area lies on the sheet: the family's margins,
        // or, for a borderless paper, its bleed centred on the sheet.
        const int shiftX = c.paper.bBorderless ? (sheetW - chart.nWidth) / 2
                                               : PointsToPixels(family::kMarginLeftPt, dpi);
        const int shiftY = c.paper.bBorderless ? (sheetH - chart.nHeight) / 2
                                               : PointsToPixels(family::kMarginTopPt, dpi);
        std::string reason;
        switch (GetParam()) {
            case Format::kPwgRaster:
            case Format::kPng: {
                const Page page = c.bMono ? Grey(chart) : chart;
                const Page sheet = OnSheet(page, sheetW, sheetH, shiftX, shiftY);
                *expected = FromSheet(sheet, chart.nWidth, chart.nHeight, shiftX, shiftY);
                *format = GetParam() == Format::kPng ? "image/png" : "image/pwg-raster";
                return GetParam() == Format::kPng
                           ? WritePng(path, sheet)
                           : WritePwgRaster(path, c.paper.pszPwgName, dpi, sheet);
            }
            case Format::kJpeg: {
                if (!WriteJpeg(path, OnSheet(chart, sheetW, sheetH, shiftX, shiftY))) return false;
                *expected =
                    FromSheet(ReadJpeg(path, c.bMono), chart.nWidth, chart.nHeight, shiftX, shiftY);
                *format = "image/jpeg";
                return true;
            }
            case Format::kPdf: {
                pwg_media_t* media = pwgMediaForPWG(c.paper.pszPwgName);
                if (!MakePdf(path, media->width * 72.0 / 2540, media->length * 72.0 / 2540, 1,
                             &reason)) {
                    return false;
                }
                // The page as Ghostscript renders it for the job.
                const std::string raster = path + ".pwg";
                char width[32];
                char height[32];
                std::snprintf(width, sizeof width, "%.3f", media->width * 72.0 / 2540);
                std::snprintf(height, sizeof height, "%.3f", media->length * 72.0 / 2540);
                if (!RunGhostscript({"-sDEVICE=pwgraster", "-dcupsBitsPerColor=8",
                                     c.bMono ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                                     "-r" + std::to_string(dpi) + "x" + std::to_string(dpi),
                                     std::string("-dDEVICEWIDTHPOINTS=") + width,
                                     std::string("-dDEVICEHEIGHTPOINTS=") + height, "-dFIXEDMEDIA",
                                     "-dPDFFitPage", "-sOutputFile=" + raster, path},
                                    &reason)) {
                    return false;
                }
                *expected =
                    FromSheet(ReadPwgRaster(raster), chart.nWidth, chart.nHeight, shiftX, shiftY);
                *format = "application/pdf";
                return true;
            }
        }
        return false;
    }

    std::vector<Attribute> AttributesOf(const Case& c) const {
        std::vector<Attribute> attributes = {
            {"print-quality", std::to_string(c.quality.nPrintQuality)},
            {"printer-resolution", std::to_string(c.quality.nDpi) + "dpi"},
            {"print-color-mode", c.bMono ? "monochrome" : "color"},
            {"copies", std::to_string(c.nCopies)},
            {"multiple-document-handling", c.bCollate ? "separate-documents-collated-copies"
                                                      : "separate-documents-uncollated-copies"},
        };
        if (c.quality.bPhoto) attributes.emplace_back("print-content-optimize", "photo");
        if (GetParam() == Format::kJpeg || GetParam() == Format::kPng) {
            attributes.emplace_back("print-scaling", "fill");
        }
        if (c.paper.bBorderless) {
            pwg_media_t* media = pwgMediaForPWG(c.paper.pszPwgName);
            attributes.emplace_back("media-col",
                                    "{media-size={x-dimension=" + std::to_string(media->width) +
                                        " y-dimension=" + std::to_string(media->length) +
                                        "} media-bottom-margin=0 media-left-margin=0 "
                                        "media-right-margin=0 media-top-margin=0}");
        } else {
            attributes.emplace_back("media", c.paper.pszPwgName);
        }
        return attributes;
    }

    // inkfilter's stream for the page with the case's settings: collated
    // copies are the whole job sent again under Collate ON, uncollated ones
    // the engine's own.
    std::string Expected(const Case& c, const Page& page) const {
        const std::string rc = dir_.File(
            "qnqx121rc",
            e2e::ResourceFileText({{"RResolution", c.quality.pszQuality},
                                   {"PaperType", c.paper.pszPaper},
                                   {"ColorOrMono", c.bMono ? "Mono" : "Color"},
                                   {"Copies", std::to_string(c.nCopies)},
                                   {"Collate", c.bCollate && c.nCopies > 1 ? "ON" : "OFF"}}));
        std::string pages;
        for (int pass = 0; pass < (c.bCollate ? c.nCopies : 1); ++pass) pages += page.Ppm();
        const std::string input = dir_.File("expected-input.ppm", pages);
        const test::RunResult run =
            test::RunProgram({QN_INKFILTER, "-pi",
                              std::string(QN_BINARY_DIR) + "/data/models/qx121/inf/qnqx121paperinf",
                              "-rc", rc, input},
                             "", {"TMPDIR=" + dir_.Path().string()});
        EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
        return run.sOut;
    }

    void PrintEveryCase(int nFormat) {
        for (const Case& c : CasesOf(nFormat)) {
            const std::string name = std::string(c.quality.pszQuality) + "-" + c.paper.pszPaper +
                                     (c.bMono ? "-mono" : "-color") + "-" +
                                     std::to_string(c.nCopies);
            SCOPED_TRACE(name);
            Page page;
            std::string format;
            const std::string document = dir_.File(name + ".doc");
            ASSERT_TRUE(MakeDocument(c, document, &page, &format));
            std::string reason;
            const int job =
                server_.Submit("qx121", document, format, name, AttributesOf(c), &reason);
            ASSERT_GT(job, 0) << reason;
            const JobState state = server_.WaitForJob("qx121", job);
            ASSERT_EQ(state.nState, IPP_JSTATE_COMPLETED)
                << JobStateName(state.nState) << ": " << state.sMessage << "\n"
                << server_.Log();
            EXPECT_EQ(state.nImpressions, c.nCopies);  // the one page, every copy
            const std::string stream = test::ReadFile(server_.OutputFile("qx121", name));
            const std::string expected = Expected(c, page);
            EXPECT_TRUE(stream == expected)
                << "the stream differs from inkfilter's (" << stream.size() << " bytes)";

            const cupstest::StreamSummary summary = cupstest::DecodeStream(stream, dir_);
            ASSERT_EQ(summary.nStatus, 0) << summary.sErr;
            ASSERT_EQ(summary.aSheets.size(), static_cast<std::size_t>(c.nCopies));
            for (const cupstest::SheetSummary& sheet : summary.aSheets) {
                if (c.bMono) {
                    EXPECT_EQ(sheet.aDots[0] + sheet.aDots[1] + sheet.aDots[2], 0u);
                }
                EXPECT_GT(sheet.aDots[3], 0u);
            }
            std::filesystem::remove(document);
        }
    }

    AppServer server_;
    test::TempDir dir_;
};

TEST_P(Output, EveryQualityPrintsAsInkfilterPrintsThePage) {
    PrintEveryCase(static_cast<int>(GetParam()));
}

std::string FormatName(const ::testing::TestParamInfo<Format>& param) {
    static const char* const kNames[] = {"PwgRaster", "Jpeg", "Png", "Pdf"};
    return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Formats, Output,
                         ::testing::Values(Format::kPwgRaster, Format::kJpeg, Format::kPng,
                                           Format::kPdf),
                         FormatName);

}  // namespace
}  // namespace qn::apptest
