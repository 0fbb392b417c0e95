// The application as a service: the tray and vendor options of a job,
// defaults that survive a restart, a cancel, the devices, two printers at
// once, bad documents, who may change a printer, and the web page in a
// browser.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "family/Family.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/printer-app/AppServer.h"
#include "tests/printer-app/SampleDocuments.h"
#include "tests/printer-app/TestPages.h"
#include "tests/printer-app/WebDriver.h"

namespace qn::apptest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kA4 = "iso_a4_210x297mm";

std::string PaperInfo() {
    return std::string(QN_BINARY_DIR) + "/data/models/qx121/inf/qnqx121paperinf";
}

class Service : public ::testing::Test {
  protected:
    void StartServer(ServerOptions options = {}) {
        const std::string why = AppServer::Unavailable();
        if (!why.empty()) {
            if (RunningUnderCi()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<AppServer>(std::move(options));
        std::string reason;
        ASSERT_TRUE(server_->Start(&reason)) << reason;
        ASSERT_TRUE(server_->AddPrinter("qx121", "qx121", &reason)) << reason;
    }

    // An A4 page at 300 dpi (Fast) on the whole sheet, as a PWG raster
    // document, and the page the engine must get from it.
    std::string A4Raster(const std::string& name, Page* page, int nPages = 1, bool bApple = false) {
        *page = ChartPage("A4", "Fast", dir_.Path().string());
        int w = 0;
        int h = 0;
        SheetSize(kA4, 300, &w, &h);
        const int left = static_cast<int>(std::lround(family::kMarginLeftPt * 300 / 72.0));
        const int top = static_cast<int>(std::lround(family::kMarginTopPt * 300 / 72.0));
        const std::string path = dir_.File(name + (bApple ? ".urf" : ".pwg"));
        EXPECT_TRUE(
            WritePwgRaster(path, kA4, 300, OnSheet(*page, w, h, left, top), nPages, bApple));
        return path;
    }

    std::string Inkfilter(const e2e::Settings& settings, const std::string& pages) {
        const std::string rc = dir_.File("qnqx121rc", e2e::ResourceFileText(settings));
        const std::string input = dir_.File("input.ppm", pages);
        const test::RunResult run =
            test::RunProgram({QN_INKFILTER, "-pi", PaperInfo(), "-rc", rc, input}, "",
                             {"TMPDIR=" + dir_.Path().string()});
        EXPECT_EQ(run.nExitStatus, 0) << run.sErr;
        return run.sOut;
    }

    JobState Print(const std::string& printer, const std::string& file, const std::string& format,
                   const std::string& name, const std::vector<Attribute>& attributes) {
        std::string reason;
        const int job = server_->Submit(printer, file, format, name, attributes, &reason);
        EXPECT_GT(job, 0) << reason;
        return job > 0 ? server_->WaitForJob(printer, job) : JobState{};
    }

    // Set-Printer-Attributes of quarnel-mirror-default (and, when given,
    // quarnel-halftoning-default) as the user; the HTTP status.
    http_status_t SetDefaults(bool bMirror, const char* pszHalftoning = nullptr,
                              const char* pszUser = nullptr, const char* pszPassword = kPassword) {
        ipp_t* request = ippNewRequest(IPP_OP_SET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->PrinterUri("qx121").c_str());
        ippAddBoolean(request, IPP_TAG_PRINTER, "quarnel-mirror-default", bMirror ? 1 : 0);
        if (pszHalftoning != nullptr) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "quarnel-halftoning-default",
                         nullptr, pszHalftoning);
        }
        http_status_t status = HTTP_STATUS_NONE;
        ipp_t* response =
            server_->Request(request, "/ipp/print/qx121", pszUser, pszPassword, &status);
        if (status == HTTP_STATUS_OK && ippGetStatusCode(response) != IPP_STATUS_OK) {
            ADD_FAILURE() << "Set-Printer-Attributes: " << cupsLastErrorString();
        }
        ippDelete(response);
        return status;
    }

    // The printer's quarnel-mirror-default, or nothing.
    std::optional<bool> MirrorDefault() {
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     server_->PrinterUri("qx121").c_str());
        ipp_t* response = server_->Request(request, "/ipp/print/qx121");
        ipp_attribute_t* mirror =
            ippFindAttribute(response, "quarnel-mirror-default", IPP_TAG_BOOLEAN);
        std::optional<bool> value;
        if (mirror != nullptr) value = ippGetBoolean(mirror, 0) != 0;
        ippDelete(response);
        return value;
    }

    std::unique_ptr<AppServer> server_;
    test::TempDir dir_;
};

TEST_F(Service, ATraysAndVendorOptionsOfAJobReachTheEngineAsTheirSettings) {
    StartServer();
    Page page;
    const std::string raster = A4Raster("tray", &page);
    pwg_media_t* a4 = pwgMediaForPWG(kA4);
    const JobState state =
        Print("qx121", raster, "image/pwg-raster", "tray",
              {{"media-col", "{media-size={x-dimension=" + std::to_string(a4->width) +
                                 " y-dimension=" + std::to_string(a4->length) +
                                 "} media-source=tray-2 media-type=photographic-glossy}"},
               {"quarnel-document-type", "custom"},
               {"quarnel-halftoning", "dither"},
               {"quarnel-mirror", "true"},
               {"quarnel-color-enhance", "true"},
               {"quarnel-brightness", "-25"}});
    ASSERT_EQ(state.nState, IPP_JSTATE_COMPLETED) << state.sMessage << server_->Log();
    const std::string stream = test::ReadFile(server_->OutputFile("qx121", "tray"));
    EXPECT_TRUE(stream == Inkfilter({{"RResolution", "Fast"},
                                     {"PaperType", "A4"},
                                     {"PaperSource", "Tray2"},
                                     {"Media", "Glossy"},
                                     {"Document", "Custom"},
                                     {"HalfTone", "Dither"},
                                     {"MirrorPrint", "ON"},
                                     {"ColorEnhance", "ON"},
                                     {"Brightness", "-25"}},
                                    page.Ppm()));
    // A value the option does not offer stops the job with a reason.
    const JobState refused = Print("qx121", raster, "image/pwg-raster", "refused",
                                   {{"quarnel-halftoning", "stochastic"}});
    EXPECT_EQ(refused.nState, IPP_JSTATE_ABORTED) << JobStateName(refused.nState);
    EXPECT_NE(refused.sMessage.find("stochastic"), std::string::npos) << refused.sMessage;
}

// The printer's vendor defaults are set over IPP, kept across a restart and
// used by a job that names none; what a job names wins over them.
TEST_F(Service, PrinterDefaultsSurviveARestartAndTheNextJobUsesThem) {
    StartServer();
    ASSERT_EQ(SetDefaults(true, "dither"), HTTP_STATUS_OK);
    server_->Stop();
    std::string reason;
    ASSERT_TRUE(server_->Start(&reason)) << reason;
    EXPECT_EQ(MirrorDefault(), std::optional<bool>(true)) << server_->Log();
    // The server leaves the machine's name alone (PAPPL 1.3 rewrites
    // /etc/hostname when an application sets the server's host name).
    std::error_code missing;
    EXPECT_EQ(test::ReadFile(server_->HostnameCopy()),
              fs::exists("/etc/hostname", missing) ? test::ReadFile("/etc/hostname") : "");

    Page page;
    const std::string raster = A4Raster("after", &page);
    ASSERT_EQ(Print("qx121", raster, "image/pwg-raster", "after", {{"media", kA4}}).nState,
              IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", "after")) ==
                Inkfilter({{"RResolution", "Fast"},
                           {"PaperType", "A4"},
                           {"MirrorPrint", "ON"},
                           {"HalfTone", "Dither"}},
                          page.Ppm()));
    ASSERT_EQ(Print("qx121", raster, "image/pwg-raster", "named",
                    {{"media", kA4}, {"quarnel-mirror", "false"}})
                  .nState,
              IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", "named")) ==
                Inkfilter({{"RResolution", "Fast"}, {"PaperType", "A4"}, {"HalfTone", "Dither"}},
                          page.Ppm()));
}

TEST_F(Service, ACancelledJobEndsItsSheetAndLeavesNoProcessOrFileBehind) {
    StartServer();
    const std::string pdf = dir_.File("long.pdf");
    std::string reason;
    // Long enough that the cancel comes before the engine, which reads
    // pages ahead of what it prints, has taken the last one.
    constexpr int kPages = 20;
    ASSERT_TRUE(MakePdf(pdf, 595.28, 841.89, kPages, &reason)) << reason;
    const int job = server_->Submit("qx121", pdf, "application/pdf", "long",
                                    {{"media", kA4}, {"print-quality", "5"}}, &reason);
    ASSERT_GT(job, 0) << reason;
    const std::string output = server_->OutputFile("qx121", "long");
    for (int i = 0; i < 600; ++i) {
        std::error_code missing;
        const std::uintmax_t size = fs::file_size(output, missing);
        if (!missing && size > 100000) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(server_->State("qx121", job).nState, IPP_JSTATE_PROCESSING)
        << "the job ended before it could be cancelled";
    ASSERT_TRUE(server_->Cancel("qx121", job));
    const JobState state = server_->WaitForJob("qx121", job, 30);
    EXPECT_EQ(state.nState, IPP_JSTATE_CANCELED) << JobStateName(state.nState);
    const std::string stream = test::ReadFile(output);
    EXPECT_TRUE(cupstest::EndsWithFormFeedAndReset(stream));
    // inkview reads it as a job cancelled inside a page, every command whole.
    const cupstest::StreamSummary summary = cupstest::DecodeStream(stream, dir_);
    EXPECT_EQ(summary.nStatus, 5) << summary.sErr;
    EXPECT_LT(state.nImpressions, kPages);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(server_->Children().empty()) << "a renderer or an engine is still running";
    EXPECT_TRUE(fs::is_empty(server_->Dir().File("tmp"))) << "a job's files are left";
}

// An AppSocket printer on a port of 127.0.0.1: what one connection brings.
class SocketPrinter {
  public:
    SocketPrinter() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 1) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            nPort_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] {
            const int connection = accept(fd_, nullptr, nullptr);
            char buffer[65536];
            for (ssize_t n; connection >= 0 && (n = read(connection, buffer, sizeof buffer)) > 0;) {
                sReceived_.append(buffer, static_cast<std::size_t>(n));
            }
            if (connection >= 0) close(connection);
        });
    }
    ~SocketPrinter() { Received(); }
    int Port() const { return nPort_; }
    // Waits for the connection's end (or gives up waiting for one).
    const std::string& Received() {
        if (thread_.joinable()) {
            shutdown(fd_, SHUT_RDWR);  // an accept still waiting returns
            thread_.join();
            close(fd_);
        }
        return sReceived_;
    }

  private:
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int nPort_ = 0;
    std::string sReceived_;
    std::thread thread_;
};

// The devices besides a directory: an AppSocket printer (socket://) gets the
// job's stream over TCP; a file device on a file (which must exist) holds
// the last job.
TEST_F(Service, SocketAndSingleFileDevicesGetTheJobsStream) {
    StartServer();
    SocketPrinter printer;
    ASSERT_GT(printer.Port(), 0);
    std::string reason;
    ASSERT_TRUE(server_->AddPrinter("appsocket", "qx121", &reason,
                                    "socket://127.0.0.1:" + std::to_string(printer.Port())))
        << reason;
    const std::string single = dir_.File("single.prn", "");
    ASSERT_TRUE(server_->AddPrinter("single", "qx121", &reason, "file://" + single)) << reason;

    Page page;
    const std::string raster = A4Raster("device", &page);
    EXPECT_EQ(Print("appsocket", raster, "image/pwg-raster", "over-tcp", {{"media", kA4}}).nState,
              IPP_JSTATE_COMPLETED);
    const std::string& received = printer.Received();
    EXPECT_TRUE(received == Inkfilter({{"RResolution", "Fast"}, {"PaperType", "A4"}}, page.Ppm()))
        << received.size() << " bytes came";

    for (const char* mode : {"color", "monochrome"}) {
        EXPECT_EQ(Print("single", raster, "image/pwg-raster", mode,
                        {{"media", kA4}, {"print-color-mode", mode}})
                      .nState,
                  IPP_JSTATE_COMPLETED);
    }
    EXPECT_TRUE(test::ReadFile(single) ==
                Inkfilter({{"RResolution", "Fast"}, {"PaperType", "A4"}, {"ColorOrMono", "Mono"}},
                          page.Ppm()))
        << "the file holds the last job";
}

// What an iPhone or a Mac sends: an Apple raster page (image/urf) of two
// sheets prints as the same page in PWG raster does, in colour and mono.
TEST_F(Service, AppleRasterPrintsAsItsPageDoes) {
    StartServer();
    Page page;
    const std::string urf = A4Raster("apple", &page, 2, true);
    ASSERT_EQ(test::ReadFile(urf).compare(0, 7, "UNIRAST"), 0) << "not Apple raster";
    for (const char* mode : {"color", "monochrome"}) {
        SCOPED_TRACE(mode);
        const std::string job = std::string("apple-") + mode;
        const JobState state =
            Print("qx121", urf, "image/urf", job, {{"media", kA4}, {"print-color-mode", mode}});
        ASSERT_EQ(state.nState, IPP_JSTATE_COMPLETED) << state.sMessage << server_->Log();
        EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", job)) ==
                    Inkfilter({{"RResolution", "Fast"},
                               {"PaperType", "A4"},
                               {"ColorOrMono", std::string(mode) == "color" ? "Color" : "Mono"}},
                              page.Ppm() + page.Ppm()));
    }
}

TEST_F(Service, TwoPrintersPrintingAtOnceGiveTheStreamsEachGivesAlone) {
    StartServer();
    std::string reason;
    ASSERT_TRUE(server_->AddPrinter("other", "qx121", &reason)) << reason;
    const std::string pdf = dir_.File("two.pdf");
    ASSERT_TRUE(MakePdf(pdf, 595.28, 841.89, 2, &reason)) << reason;
    const std::vector<Attribute> attributes = {{"media", kA4}, {"print-quality", "3"}};
    ASSERT_EQ(Print("qx121", pdf, "application/pdf", "alone", attributes).nState,
              IPP_JSTATE_COMPLETED);
    const std::string alone = test::ReadFile(server_->OutputFile("qx121", "alone"));
    const int first =
        server_->Submit("qx121", pdf, "application/pdf", "together", attributes, &reason);
    const int second =
        server_->Submit("other", pdf, "application/pdf", "together", attributes, &reason);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(server_->WaitForJob("qx121", first).nState, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(server_->WaitForJob("other", second).nState, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", "together")) == alone);
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("other", "together")) == alone);
}

TEST_F(Service, BadDocumentsAbortWithAReasonAndTheNextJobPrints) {
    StartServer();
    std::string reason;
    const std::string pdf = dir_.File("whole.pdf");
    ASSERT_TRUE(MakePdf(pdf, 595.28, 841.89, 1, &reason)) << reason;
    const std::string whole = test::ReadFile(pdf);
    const std::string truncatedPdf = dir_.File("truncated.pdf", whole.substr(0, whole.size() / 2));
    Page page;
    const std::string raster = test::ReadFile(A4Raster("damaged", &page));
    const std::string cutRaster = dir_.File("cut.pwg", raster.substr(0, raster.size() / 3));
    const std::string garbage =
        dir_.File("garbage.pwg", std::string("RaS2") + std::string(4000, '\x7f'));
    // A JPEG that says it is 30000 x 30000 pixels.
    const std::string small = dir_.File("small.jpg");
    ASSERT_TRUE(WriteJpeg(small, Page{16, 16, 3, std::vector<std::uint8_t>(16 * 16 * 3, 128)}));
    std::string jpeg = test::ReadFile(small);
    const std::size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, "\x75\x30\x75\x30");
    const std::string huge = dir_.File("huge.jpg", jpeg);

    struct Case {
        std::string sFile;
        const char* pszFormat;
        const char* pszMessage;  // part of the job's job-state-message
    };
    const Case cases[] = {
        {truncatedPdf, "application/pdf", "incomplete"},
        {cutRaster, "image/pwg-raster", "cut short"},
        {garbage, "image/pwg-raster", ""},
        {huge, "image/jpeg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sFile);
        const JobState state = Print("qx121", c.sFile, c.pszFormat,
                                     fs::path(c.sFile).stem().string(), {{"media", kA4}});
        EXPECT_EQ(state.nState, IPP_JSTATE_ABORTED) << JobStateName(state.nState);
        EXPECT_FALSE(state.sMessage.empty());
        EXPECT_NE(state.sMessage.find(c.pszMessage), std::string::npos) << state.sMessage;
        ASSERT_TRUE(server_->Running()) << server_->Log();
    }
    const JobState state = Print("qx121", pdf, "application/pdf", "good", {{"media", kA4}});
    EXPECT_EQ(state.nState, IPP_JSTATE_COMPLETED) << state.sMessage;
}

TEST_F(Service, AChangeOfThePrinterNeedsTheAdministratorButPrintingDoesNot) {
    StartServer({.bAuthentication = true, .aOptions = {}});
    struct Case {
        const char* pszUser;
        const char* pszPassword;
        http_status_t eStatus;
    };
    const Case cases[] = {
        {nullptr, nullptr, HTTP_STATUS_UNAUTHORIZED},
        {kOtherUser, "wrong", HTTP_STATUS_UNAUTHORIZED},
        {kAdminUser, "wrong", HTTP_STATUS_UNAUTHORIZED},
        {kOtherUser, kPassword, HTTP_STATUS_FORBIDDEN},  // not an administrator
        {kAdminUser, kPassword, HTTP_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszUser != nullptr ? std::string(c.pszUser) + ":" + c.pszPassword : "-");
        EXPECT_EQ(SetDefaults(true, nullptr, c.pszUser, c.pszPassword), c.eStatus);
        // Whether the change was made.
        EXPECT_EQ(MirrorDefault(), std::optional<bool>(c.eStatus == HTTP_STATUS_OK));
    }

    // The web page's settings ask for the administrator too.
    for (const bool administrator : {false, true}) {
        http_t* http = httpConnect2("127.0.0.1", server_->Port(), nullptr, AF_INET,
                                    HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ASSERT_NE(http, nullptr);
        httpClearFields(http);
        if (administrator) {
            const std::string credentials = std::string(kAdminUser) + ":" + kPassword;
            char encoded[256];
            httpEncode64_2(encoded, sizeof encoded, credentials.c_str(),
                           static_cast<int>(credentials.size()));
            httpSetField(http, HTTP_FIELD_AUTHORIZATION, (std::string("Basic ") + encoded).c_str());
        }
        ASSERT_EQ(httpGet(http, "/qx121/printing"), 0);
        http_status_t status = HTTP_STATUS_CONTINUE;
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        EXPECT_EQ(status, administrator ? HTTP_STATUS_OK : HTTP_STATUS_UNAUTHORIZED);
        httpFlush(http);
        httpClose(http);
    }

    // Printing needs no password, nor does cancelling one's own job; another
    // user's job needs the administrator.
    Page page;
    const std::string raster = A4Raster("anyone", &page);
    EXPECT_EQ(Print("qx121", raster, "image/pwg-raster", "anyone", {{"media", kA4}}).nState,
              IPP_JSTATE_COMPLETED);
    std::string reason;
    for (const bool send : {true, false}) {
        // A job created without its document, as CUPS sends them.
        const int job = server_->Submit("qx121", "", "", "created", {{"media", kA4}}, &reason);
        ASSERT_GT(job, 0) << reason;
        EXPECT_FALSE(server_->Cancel("qx121", job, "intruder"));
        EXPECT_EQ(server_->State("qx121", job).nState, IPP_JSTATE_HELD);  // for its document
        if (send) {
            ASSERT_TRUE(server_->SendDocument("qx121", job, raster, "image/pwg-raster", &reason))
                << reason;
        } else {
            EXPECT_TRUE(server_->Cancel("qx121", job));
        }
        EXPECT_EQ(server_->WaitForJob("qx121", job, 60).nState,
                  send ? IPP_JSTATE_COMPLETED : IPP_JSTATE_CANCELED);
    }
}

// The web page in a browser, as installed (the settings behind the
// administrator's password): two vendor options' defaults changed on the
// printing defaults page, the test page printed from the printer's page,
// both kept over a restart and used by the next job. Screenshots of each
// step go into the build tree.
TEST_F(Service, TheWebPageChangesDefaultsThatTheTestPageAndTheJobsAfterARestartUse) {
    const std::string why = Browser::Unavailable();
    if (!why.empty()) {
        if (RunningUnderCi()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    StartServer({.bAuthentication = true, .aOptions = {}});
    Browser browser;
    std::string reason;
    ASSERT_TRUE(browser.Start(&reason)) << reason;
    const std::string shots = QN_SCREENSHOT_DIR;
    fs::create_directories(shots);
    const std::string site = "http://" + std::string(kAdminUser) + ":" + kPassword +
                             "@127.0.0.1:" + std::to_string(server_->Port());
    auto value = [&](const char* name) {
        return browser.Text(
            std::string("return document.querySelector('select[name=\"") + name + "\"]').value;",
            &reason);
    };
    auto pick = [&](const char* name, const char* choice) {
        return browser.Click(
            std::string("select[name=\"") + name + "\"] option[value=\"" + choice + "\"]", &reason);
    };

    ASSERT_TRUE(browser.Open(site + "/qx121/printing", &reason)) << reason;
    EXPECT_EQ(value("quarnel-document-type"), "photo") << reason;
    EXPECT_EQ(value("quarnel-halftoning"), "diffusion") << reason;
    ASSERT_TRUE(pick("quarnel-document-type", "custom")) << reason;
    ASSERT_TRUE(pick("quarnel-halftoning", "dither")) << reason;
    ASSERT_TRUE(browser.Click("input[type=\"submit\"][value=\"Save Changes\"]", &reason)) << reason;
    EXPECT_TRUE(browser.WaitForText("Changes saved", &reason)) << reason;
    EXPECT_TRUE(browser.Screenshot(shots + "/1-printing-defaults-saved.png", &reason)) << reason;

    ASSERT_TRUE(browser.Open(site + "/qx121/", &reason)) << reason;
    ASSERT_TRUE(browser.Click("input[type=\"submit\"][value=\"Print Test Page\"]", &reason))
        << reason;
    EXPECT_TRUE(browser.Screenshot(shots + "/2-test-page-sent.png", &reason)) << reason;
    // The framework makes the web page's test page a job of "guest".
    const JobState test = server_->WaitForJob("qx121", 1, 120, "guest");
    ASSERT_EQ(test.nState, IPP_JSTATE_COMPLETED) << test.sMessage << server_->Log();
    // The chart at the printer's default paper and quality, with the new
    // defaults (which do change the stream).
    const std::string chart = ChartPage("Letter", "Fast", dir_.Path().string()).Ppm();
    const std::string expected = Inkfilter({{"RResolution", "Fast"},
                                            {"PaperType", "Letter"},
                                            {"Document", "Custom"},
                                            {"HalfTone", "Dither"}},
                                           chart);
    ASSERT_FALSE(expected == Inkfilter({{"RResolution", "Fast"}, {"PaperType", "Letter"}}, chart));
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", "Test_Page")) == expected);

    server_->Stop();
    ASSERT_TRUE(server_->Start(&reason)) << reason;
    ASSERT_TRUE(browser.Open(site + "/qx121/printing", &reason)) << reason;
    EXPECT_EQ(value("quarnel-document-type"), "custom") << reason;
    EXPECT_EQ(value("quarnel-halftoning"), "dither") << reason;
    EXPECT_TRUE(browser.Screenshot(shots + "/3-after-restart.png", &reason)) << reason;
    Page page;
    ASSERT_EQ(Print("qx121", A4Raster("next", &page), "image/pwg-raster", "next", {{"media", kA4}})
                  .nState,
              IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(test::ReadFile(server_->OutputFile("qx121", "next")) ==
                Inkfilter({{"RResolution", "Fast"},
                           {"PaperType", "A4"},
                           {"Document", "Custom"},
                           {"HalfTone", "Dither"}},
                          page.Ppm()));
}

}  // namespace
}  // namespace qn::apptest
