// The mapping of a job's IPP attributes onto the engine's resource-file
// settings: paper, quality, colour, tray, media type, vendor options, copies.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "family/FamilyLookups.h"
#include "printer-app/JobPlan.h"

namespace qn::papp {
namespace {

const family::Model& Model(const char* pszName) {
    for (const family::Model& model : family::kModels) {
        if (std::string(model.pszDisplayName) == pszName) return model;
    }
    throw std::invalid_argument(pszName);
}

// A job on A4 with margins, at 600 dpi, normal quality, in colour.
JobRequest A4Request() {
    JobRequest request;
    request.sMediaName = "iso_a4_210x297mm";
    request.nMediaWidth = 21000;
    request.nMediaLength = 29700;
    request.margins = {565, 565, 595, 595};
    request.nXdpi = request.nYdpi = 600;
    return request;
}

std::map<std::string, std::string> SettingsOf(const JobPlan& plan) {
    std::map<std::string, std::string> settings;
    for (const auto& [key, value] : plan.aSettings) settings[key] = value;
    return settings;
}

TEST(QualityMapping, ThePagesResolutionAndPrintQualityReachAllSixQualities) {
    struct Case {
        int nDpi;
        int nPrintQuality;
        bool bPhoto;
        const char* pszQuality;
    };
    const Case cases[] = {
        {150, 3, false, "Draft"}, {150, 5, true, "Draft"},    {300, 3, false, "Fast"},
        {300, 5, false, "Fast"},  {600, 3, false, "Normal"},  {600, 4, false, "Fine"},
        {600, 4, true, "Fine"},   {600, 5, false, "Highest"}, {600, 5, true, "Photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nDpi) + " dpi, print-quality " +
                     std::to_string(c.nPrintQuality) + (c.bPhoto ? ", photo" : ""));
        const family::Quality* quality = QualityFor(c.nDpi, c.nDpi, c.nPrintQuality, c.bPhoto);
        ASSERT_NE(quality, nullptr);
        EXPECT_STREQ(quality->pszName, c.pszQuality);
    }
    EXPECT_EQ(QualityFor(200, 200, 4, false), nullptr);
    EXPECT_EQ(QualityFor(600, 300, 4, false), nullptr);
}

TEST(JobPlanning, PaperComesFromTheMediaNameOrSizeAndZeroMarginsMeanBorderless) {
    struct Case {
        const char* pszName;
        int nWidth;
        int nLength;
        bool bZeroMargins;
        const char* pszPaperType;  // null: refused
    };
    const Case cases[] = {
        {"iso_a4_210x297mm", 21000, 29700, false, "A4"},
        {"iso_a4_210x297mm", 21000, 29700, true, "QnA4_B"},
        {"na_letter_8.5x11in", 21590, 27940, true, "QnLetter_B"},
        {"", 21040, 29660, false, "A4"},  // a size within a millimetre
        {"custom_10x10in", 25400, 25400, false, nullptr},
        // An envelope has no borderless twin: asked for without margins it
        // prints with them.
        {"na_number-10_4.125x9.5in", 10478, 24130, true, "Env10"},
        {"jpn_hagaki_100x148mm", 10000, 14800, true, "QnHagaki_B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + std::to_string(c.nWidth));
        JobRequest request = A4Request();
        request.sMediaName = c.pszName;
        request.nMediaWidth = c.nWidth;
        request.nMediaLength = c.nLength;
        if (c.bZeroMargins) request.margins = {};
        JobPlan plan;
        std::string reason;
        const bool ok = PlanJob(Model("QX121"), request, &plan, &reason);
        if (c.pszPaperType == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(reason.find("not one this printer takes"), std::string::npos) << reason;
            continue;
        }
        ASSERT_TRUE(ok) << reason;
        EXPECT_EQ(SettingsOf(plan)["PaperType"], c.pszPaperType);
    }
}

TEST(JobPlanning, PrintableAreaIsThePapersAtThePagesResolution) {
    struct Case {
        int nDpi;
        int nWidth;
        int nHeight;
    };
    for (const Case& c : {Case{150, 1190, 1694}, Case{300, 2380, 3389}, Case{600, 4760, 6779}}) {
        JobRequest request = A4Request();
        request.nXdpi = request.nYdpi = c.nDpi;
        JobPlan plan;
        std::string reason;
        ASSERT_TRUE(PlanJob(Model("QX101"), request, &plan, &reason)) << reason;
        EXPECT_EQ(plan.nDpi, c.nDpi);
        EXPECT_EQ(plan.nWidth, c.nWidth);
        EXPECT_EQ(plan.nHeight, c.nHeight);
    }
}

TEST(JobPlanning, ColourTrayMediaTypeAndVendorOptionsBecomeTheirSettings) {
    struct Case {
        const char* pszModel;
        void (*pfnAsk)(JobRequest*);
        std::map<std::string, std::string> expected;  // settings that must be there
        const char* pszRefusal;                       // part of the reason, or null
    };
    const Case cases[] = {
        {"QX121",
         [](JobRequest* r) { r->eColor = ColorRequest::kMonochrome; },
         {{"ColorOrMono", "Mono"}},
         nullptr},
        {"QX121",
         [](JobRequest* r) {
             r->eColor = ColorRequest::kAuto;
             r->bGrayPages = true;
         },
         {{"ColorOrMono", "Mono"}},
         nullptr},
        {"QX121",
         [](JobRequest* r) { r->eColor = ColorRequest::kAuto; },
         {{"ColorOrMono", "Color"}},
         nullptr},
        {"QX121",
         [](JobRequest* r) { r->sMediaSource = "tray-2"; },
         {{"PaperSource", "Tray2"}},
         nullptr},
        {"QX121", [](JobRequest* r) { r->sMediaSource = "auto"; }, {}, nullptr},
        {"QX101", [](JobRequest* r) { r->sMediaSource = "main"; }, {}, nullptr},
        {"QX101", [](JobRequest* r) { r->sMediaSource = "tray-2"; }, {}, "no paper source tray-2"},
        {"QX121",
         [](JobRequest* r) { r->sMediaType = "photographic-glossy"; },
         {{"Media", "Glossy"}},
         nullptr},
        {"QX121", [](JobRequest* r) { r->sMediaType = "cardstock"; }, {}, "type cardstock"},
        {"QX121",
         [](JobRequest* r) {
             r->aVendor = {{"quarnel-document-type", "custom"}, {"quarnel-halftoning", "dither"},
                           {"quarnel-color-matching", "vivid"}, {"quarnel-mirror", "true"},
                           {"quarnel-bidirectional", "false"},  {"quarnel-brightness", "-25"}};
         },
         {{"Document", "Custom"},
          {"HalfTone", "Dither"},
          {"ColorMatch", "Vivid"},
          {"MirrorPrint", "ON"},
          {"BiDirPrint", "OFF"},
          {"Brightness", "-25"}},
         nullptr},
        {"QX121",
         [](JobRequest* r) {
             r->aVendor = {{"quarnel-brightness", "77"}};
         },
         {},
         "77 of quarnel-brightness"},
        {"QX121",
         [](JobRequest* r) {
             r->aVendor = {{"quarnel-halftoning", "Dither"}};
         },
         {},
         "Dither of quarnel-halftoning"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index++));
        JobRequest request = A4Request();
        c.pfnAsk(&request);
        JobPlan plan;
        std::string reason;
        const bool ok = PlanJob(Model(c.pszModel), request, &plan, &reason);
        if (c.pszRefusal != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(reason.find(c.pszRefusal), std::string::npos) << reason;
            continue;
        }
        ASSERT_TRUE(ok) << reason;
        std::map<std::string, std::string> settings = SettingsOf(plan);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(settings[key], value) << key;
        if (c.expected.count("PaperSource") == 0) {
            EXPECT_EQ(settings.count("PaperSource"), 0u);
        }
    }
}

TEST(JobPlanning, CopiesAreTheEnginesUpToItsLimitAndOtherwiseSentAgain) {
    struct Case {
        int nCopies;
        bool bCollate;
        int nEngineCopies;
        bool bEngineCollate;
        int nJobPasses;
        int nPageRepeats;
    };
    const int limit = EngineCopyLimit();
    ASSERT_EQ(limit, 99);
    const Case cases[] = {
        {1, false, 1, false, 1, 1},       {1, true, 1, false, 1, 1},
        {3, false, 3, false, 1, 1},       {3, true, 3, true, 3, 1},
        {99, false, 99, false, 1, 1},     {150, false, 1, false, 1, 150},
        {150, true, limit, true, 150, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nCopies) + (c.bCollate ? " collated" : " uncollated"));
        JobRequest request = A4Request();
        request.nCopies = c.nCopies;
        request.bCollate = c.bCollate;
        JobPlan plan;
        std::string reason;
        ASSERT_TRUE(PlanJob(Model("QX121"), request, &plan, &reason)) << reason;
        EXPECT_EQ(plan.nEngineCopies, c.nEngineCopies);
        EXPECT_EQ(plan.bEngineCollate, c.bEngineCollate);
        EXPECT_EQ(plan.nJobPasses, c.nJobPasses);
        EXPECT_EQ(plan.nPageRepeats, c.nPageRepeats);
        std::map<std::string, std::string> settings = SettingsOf(plan);
        EXPECT_EQ(settings["Copies"], std::to_string(c.nEngineCopies));
        EXPECT_EQ(settings["Collate"], c.bEngineCollate ? "ON" : "OFF");
    }
}

}  // namespace
}  // namespace qn::papp
