// The Printer Application's tables and pieces that need no server: the
// papers as IPP media, where a page lands on the printable area, the vendor
// options, the drivers and the file device's names.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "family/FamilyLookups.h"
#include "printer-app/Authorization.h"
#include "printer-app/Drivers.h"
#include "printer-app/FileDevice.h"
#include "printer-app/MediaTable.h"
#include "printer-app/PagePlacement.h"
#include "printer-app/VendorOptions.h"

namespace qn::papp {
namespace {

// The model's default resource file as the build writes it: key -> value.
std::map<std::string, std::string> DefaultResourceFile(const std::string& model) {
    std::ifstream in(std::string(QN_BINARY_DIR) + "/data/models/" + model + "/inf/qn" + model +
                     "rc");
    std::map<std::string, std::string> settings;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return settings;
}

TEST(MediaEntries, EveryOfferedPaperOnceAndEachBorderlessPaperAfterItsTwin) {
    std::set<const family::Paper*> seen;
    const auto entries = MediaEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MediaEntry& entry = entries[i];
        EXPECT_TRUE(seen.insert(entry.pPaper).second) << entry.pPaper->pszName;
        EXPECT_EQ(entry.bBorderless, family::IsBorderless(*entry.pPaper));
        if (entry.bBorderless) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(family::BorderedTwin(*entry.pPaper), entries[i - 1].pPaper);
            EXPECT_STREQ(entry.pszPwgName, entries[i - 1].pszPwgName);
            EXPECT_TRUE(entry.margins.IsZero());
            EXPECT_EQ(entry.nWidth, entries[i - 1].nWidth);
        }
    }
    EXPECT_EQ(seen.size(), family::kOfferedPapers.size());
}

TEST(MediaEntries, MarginsAreWhatThePrintableAreaLeavesOnTheSheetRoundedUp) {
    // A4: 4760 x 6779 dots placed 16 pt and 14 pt from the left and top edges
    // of 210 x 297 mm; Letter: 4905 x 6364 dots on 8.5 x 11 in.
    struct Case {
        const char* pszPwgName;
        MediaMargins margins;
    };
    for (const Case& c : {Case{"iso_a4_210x297mm", {565, 285, 494, 509}},
                          Case{"na_letter_8.5x11in", {565, 262, 494, 506}}}) {
        const MediaEntry* entry = FindMedia(c.pszPwgName);
        ASSERT_NE(entry, nullptr) << c.pszPwgName;
        EXPECT_EQ(entry->margins.nLeft, c.margins.nLeft) << c.pszPwgName;
        EXPECT_EQ(entry->margins.nRight, c.margins.nRight) << c.pszPwgName;
        EXPECT_EQ(entry->margins.nTop, c.margins.nTop) << c.pszPwgName;
        EXPECT_EQ(entry->margins.nBottom, c.margins.nBottom) << c.pszPwgName;
    }
    const MediaMargins largest = LargestMargins();
    for (const MediaEntry& entry : MediaEntries()) {
        EXPECT_LE(entry.margins.nRight, largest.nRight) << entry.pszPwgName;
        EXPECT_LE(entry.margins.nBottom, largest.nBottom) << entry.pszPwgName;
    }
}

TEST(PagePlacement, BorderedPapersStartAtTheMarginsBorderlessOnesAreCentred) {
    JobPlan plan;
    plan.pMedia = FindMedia("iso_a4_210x297mm");
    struct Case {
        int nDpi;
        int nShiftX;
        int nShiftY;
    };
    for (const Case& c : {Case{150, 33, 29}, Case{300, 67, 58}, Case{600, 133, 117}}) {
        plan.nDpi = c.nDpi;
        const PagePlacement place = PlacePage(plan, 4961, 7016, PixelFormat::kRgb);
        EXPECT_EQ(place.nShiftX, c.nShiftX) << c.nDpi;
        EXPECT_EQ(place.nShiftY, c.nShiftY) << c.nDpi;
    }
    plan.pMedia = plan.pMedia + 1;  // the borderless twin: a 5175 x 7230 dot bleed
    ASSERT_TRUE(plan.pMedia->bBorderless);
    plan.nDpi = 600;
    plan.nWidth = 5175;
    plan.nHeight = 7230;
    const PagePlacement place = PlacePage(plan, 4961, 7016, PixelFormat::kRgb);
    EXPECT_EQ(place.nShiftX, -107);
    EXPECT_EQ(place.nShiftY, -107);
}

TEST(PagePlacement, LinesAreCutToThePrintableWidthPaddedWhiteAndGreyBecomesRgb) {
    PagePlacement place;
    place.nWidth = 4;
    place.eFormat = PixelFormat::kGray;
    const std::uint8_t gray[] = {10, 20, 30, 40, 50, 60};
    std::vector<std::uint8_t> line(12);
    place.nShiftX = 1;  // the printable area starts at the raster's second pixel
    ComposeLine(place, gray, 6, line.data());
    EXPECT_EQ(line, (std::vector<std::uint8_t>{20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50}));
    place.nShiftX = -2;  // it starts two pixels left of the raster
    ComposeLine(place, gray, 6, line.data());
    EXPECT_EQ(line,
              (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 255, 10, 10, 10, 20, 20, 20}));
    ComposeLine(place, nullptr, 6, line.data());
    EXPECT_EQ(line, std::vector<std::uint8_t>(12, 255));
    place.eFormat = PixelFormat::kRgb;
    place.nShiftX = 4;  // the raster ends within the printable area
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    ComposeLine(place, rgb, 6, line.data());
    EXPECT_EQ(line,
              (std::vector<std::uint8_t>{13, 14, 15, 16, 17, 18, 255, 255, 255, 255, 255, 255}));
}

TEST(VendorOptions, DefaultsAreTheModelsDefaultResourceFile) {
    const std::map<std::string, std::string> rc = DefaultResourceFile("qx121");
    ASSERT_FALSE(rc.empty());
    for (const VendorOption& option : VendorOptions()) {
        const std::optional<Setting> setting = SettingFor(option, DefaultIppValue(option));
        ASSERT_TRUE(setting.has_value()) << option.pszName;
        ASSERT_EQ(rc.count(setting->first), 1u) << setting->first;
        EXPECT_EQ(rc.at(setting->first), setting->second) << option.pszName;
    }
}

TEST(VendorOptions, EveryOfferedValueSetsItsItemAndOthersAreRefused) {
    ipp_t* attrs = ippNew();
    AddVendorAttributes(attrs);
    for (const VendorOption& option : VendorOptions()) {
        const std::string name = std::string(option.pszName) + "-supported";
        ipp_attribute_t* supported = ippFindAttribute(attrs, name.c_str(), IPP_TAG_ZERO);
        ASSERT_NE(supported, nullptr) << name;
        std::vector<std::string> values;
        switch (ippGetValueTag(supported)) {
            case IPP_TAG_BOOLEAN:
                values = {"true", "false"};
                break;
            case IPP_TAG_INTEGER:
                for (int i = 0; i < ippGetCount(supported); ++i) {
                    values.push_back(std::to_string(ippGetInteger(supported, i)));
                }
                break;
            default:
                for (int i = 0; i < ippGetCount(supported); ++i) {
                    values.emplace_back(ippGetString(supported, i, nullptr));
                }
        }
        std::set<std::string> settings;
        for (const std::string& value : values) {
            const std::optional<Setting> setting = SettingFor(option, value);
            ASSERT_TRUE(setting.has_value()) << option.pszName << "=" << value;
            settings.insert(setting->second);
        }
        EXPECT_EQ(settings.size(), values.size()) << option.pszName << ": two values, one setting";
        EXPECT_FALSE(SettingFor(option, "").has_value()) << option.pszName;
        EXPECT_FALSE(SettingFor(option, "1000").has_value()) << option.pszName;
    }
    ippDelete(attrs);
    const std::string strings = VendorStrings();
    EXPECT_NE(strings.find("\"quarnel-halftoning.dither\" = \"Dither\";"), std::string::npos)
        << strings;
    EXPECT_NE(strings.find("\"quarnel-mirror\" = \"Mirror Image\";"), std::string::npos);
}

TEST(Drivers, OnePerModelFoundByTheUsbDeviceId) {
    const auto drivers = DriverList();
    ASSERT_EQ(drivers.size(), family::kModelCount);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const std::string display = family::kModels[i].pszDisplayName;
        EXPECT_STREQ(drivers[i].name, family::kModels[i].pszDirName);
        EXPECT_EQ(drivers[i].description, "Quarnel " + display);
        EXPECT_EQ(DriverForDeviceId(drivers[i].device_id), std::string(drivers[i].name));
    }
    struct Case {
        const char* pszDeviceId;
        const char* pszDriver;  // null: none
    };
    const Case cases[] = {
        {"MFG:Quarnel;MDL:QX121;", "qx121"},
        {"MANUFACTURER:Quarnel;MODEL:QX105;COMMAND SET:QXRASTER;", "qx105"},
        {"MFG:Quarnel;MDL:QX999;", nullptr},
        {"MFG:Acme;MDL:QX121;", nullptr},
        {"MFG:Quarnel;", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* driver = DriverForDeviceId(c.pszDeviceId);
        if (c.pszDriver == nullptr) {
            EXPECT_EQ(driver, nullptr) << c.pszDeviceId;
        } else {
            EXPECT_STREQ(driver, c.pszDriver) << c.pszDeviceId;
        }
    }
}

TEST(Drivers, CapabilitiesAndDefaultsComeFromTheFamilyAndTheDefaultResourceFile) {
    for (const char* model : {"qx121", "qx101"}) {
        SCOPED_TRACE(model);
        pappl_pr_driver_data_t data{};
        ipp_t* attrs = nullptr;
        ASSERT_TRUE(
            FillDriverData(nullptr, model, "file:///dev/null", nullptr, &data, &attrs, nullptr));
        ippDelete(attrs);
        EXPECT_EQ(std::string(data.make_and_model), std::string("Quarnel QX") + (model + 2));
        ASSERT_EQ(data.num_resolution, 3);
        EXPECT_EQ(data.x_resolution[0], 150);
        EXPECT_EQ(data.x_resolution[2], 600);
        // The default quality Fast prints 300-dpi pages, which the framework
        // takes for print-quality normal.
        EXPECT_EQ(DefaultResourceFile(model)["RResolution"], "Fast");
        EXPECT_EQ(data.quality_default, IPP_QUALITY_NORMAL);
        EXPECT_EQ(data.x_default, 300);
        EXPECT_STREQ(data.media_default.size_name, "na_letter_8.5x11in");
        EXPECT_EQ(data.color_default, PAPPL_COLOR_MODE_COLOR);
        EXPECT_EQ(data.num_type, static_cast<int>(family::kOfferedMedia.size()));
        EXPECT_EQ(data.num_vendor, static_cast<int>(VendorOptions().size()));
        std::vector<std::string> sources(data.source, data.source + data.num_source);
        if (std::string(model) == "qx121") {
            EXPECT_EQ(sources, (std::vector<std::string>{"tray-1", "tray-2"}));
            EXPECT_STREQ(data.media_default.source, "auto");
        } else {
            EXPECT_EQ(sources, (std::vector<std::string>{"main"}));
        }
    }
    pappl_pr_driver_data_t data{};
    ipp_t* attrs = nullptr;
    EXPECT_FALSE(FillDriverData(nullptr, "qx999", "", nullptr, &data, &attrs, nullptr));
}

TEST(FileDevice, AJobsFileIsNamedAfterItsNameInPlainCharacters) {
    struct Case {
        const char* pszJobName;
        int nAttempt;
        const char* pszFile;
    };
    const Case cases[] = {
        {"Test Page", 1, "/out/Test_Page.prn"},
        {"Test Page", 2, "/out/Test_Page-2.prn"},
        {"../../etc/passwd", 1, "/out/j.._.._etc_passwd.prn"},
        {".hidden", 1, "/out/j.hidden.prn"},
        {"", 1, "/out/j.prn"},
        {"r\xc3\xa9sum\xc3\xa9.pdf", 1, "/out/r__sum__.pdf.prn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobFileName("/out", c.pszJobName, c.nAttempt), c.pszFile) << c.pszJobName;
    }
    EXPECT_EQ(JobFileName("/out/", "a", 1), "/out/a.prn");
}

TEST(Authorization, BasicCredentialsAreUserAndPasswordOrNothing) {
    struct Case {
        const char* pszHeader;
        bool bParsed;
        const char* pszUser;
        const char* pszPassword;
    };
    const Case cases[] = {
        {"Basic cm9vdDpzZWNyZXQ=", true, "root", "secret"},    // root:secret
        {"Basic   cm9vdDpzZWNyZXQ=", true, "root", "secret"},  // spaces before
        {"Basic cm9vdDpzZTpjcmV0", true, "root", "se:cret"},   // root:se:cret
        {"Basic cm9vdDo=", true, "root", ""},                  // root:
        {"Basic OnNlY3JldA==", false, "", ""},                 // :secret
        {"Basic cm9vdA==", false, "", ""},                     // root
        {"Bearer cm9vdDpzZWNyZXQ=", false, "", ""},
        {"basic cm9vdDpzZWNyZXQ=", false, "", ""},
        {"", false, "", ""},
        {nullptr, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHeader != nullptr ? c.pszHeader : "(none)");
        std::string user;
        std::string password;
        EXPECT_EQ(ParseBasicCredentials(c.pszHeader, &user, &password), c.bParsed);
        EXPECT_EQ(user, c.pszUser);
        EXPECT_EQ(password, c.pszPassword);
    }
}

TEST(Authorization, GroupsAreThePrimaryAndTheOthersOfTheUser) {
    EXPECT_TRUE(UserInGroup("root", 0));
    EXPECT_FALSE(UserInGroup("daemon", 0));
    EXPECT_FALSE(UserInGroup("no-such-user-of-the-tests", 0));
    // A group's members other than by their primary group, where the system
    // has any (a bare container may have none: its primary groups were
    // checked above).
    setgrent();
    while (const group* entry = getgrent()) {
        for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
            const passwd* user = getpwnam(*member);
            if (user == nullptr || user->pw_gid == entry->gr_gid) continue;
            EXPECT_TRUE(UserInGroup(*member, entry->gr_gid)) << *member << " " << entry->gr_name;
            EXPECT_FALSE(UserInGroup(*member, entry->gr_gid + 100000)) << *member;
        }
    }
    endgrent();
}

}  // namespace
}  // namespace qn::papp
