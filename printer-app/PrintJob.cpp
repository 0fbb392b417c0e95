// A job of the Printer Application, in the order it runs: its options, the
// engine started at the first page, each page sent as PPM, the copies sent
// again, and the end of the engine and of its relay.
#include "printer-app/PrintJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "family/FamilyLookups.h"
#include "printer-app/VendorOptions.h"

#if !defined(QN_INKFILTER_FROM_APP) || !defined(QN_INKFILTER_PATH)
#error "QN_INKFILTER_FROM_APP and QN_INKFILTER_PATH must name the installed inkfilter"
#endif

namespace qn::papp {

namespace {

constexpr unsigned kMaxRasterSide = 20000;  // beyond every paper at 600 dpi
constexpr std::size_t kReplayChunk = 1 << 18;

bool GrayFormat(cups_cspace_t space) {
    return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW;
}

bool RgbFormat(cups_cspace_t space) {
    return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB;
}

// Why a page header cannot be printed, or empty.
std::string HeaderProblem(const cups_page_header2_t& h) {
    const bool gray = GrayFormat(h.cupsColorSpace);
    if (h.cupsBitsPerColor != 8 || h.cupsColorOrder != CUPS_ORDER_CHUNKED ||
        (!gray && !RgbFormat(h.cupsColorSpace)) || h.cupsBitsPerPixel != (gray ? 8u : 24u)) {
        return "The page is not 8-bit grey or RGB raster (colour space " +
               std::to_string(h.cupsColorSpace) + ", " + std::to_string(h.cupsBitsPerPixel) +
               " bits per pixel).";
    }
    if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsWidth > kMaxRasterSide ||
        h.cupsHeight > kMaxRasterSide || h.cupsBytesPerLine != h.cupsWidth * (gray ? 1u : 3u)) {
        return "The page has an impossible raster size (" + std::to_string(h.cupsWidth) + "x" +
               std::to_string(h.cupsHeight) + " pixels, " + std::to_string(h.cupsBytesPerLine) +
               " bytes per line).";
    }
    return {};
}

ColorRequest ColorOf(pappl_color_mode_t mode) {
    if (mode & (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
                PAPPL_COLOR_MODE_PROCESS_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL)) {
        return ColorRequest::kMonochrome;
    }
    return mode == PAPPL_COLOR_MODE_AUTO ? ColorRequest::kAuto : ColorRequest::kColor;
}

bool CollatedCopies(pappl_job_t* job) {
    ipp_attribute_t* handling = papplJobGetAttribute(job, "multiple-document-handling");
    const char* value = handling != nullptr ? ippGetString(handling, 0, nullptr) : nullptr;
    return value == nullptr || std::strcmp(value, "separate-documents-uncollated-copies") != 0;
}

bool JobNamesSource(pappl_job_t* job) {
    ipp_attribute_t* col = papplJobGetAttribute(job, "media-col");
    return col != nullptr &&
           ippFindAttribute(ippGetCollection(col, 0), "media-source", IPP_TAG_ZERO) != nullptr;
}

std::string ModelFileName(const family::Model& model, const char* pszSuffix) {
    return std::string("qn") + model.pszDirName + pszSuffix;
}

int OpenSpool(const runner::PrivateDir& dir, const char* pszName) {
    const std::string path = dir.File(pszName);
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// The inkfilter installed with the application: at the same place relative
// to it wherever the tree lies (a staged install, an unpacked package).
std::string EnginePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute()) return QN_INKFILTER_PATH;
    return (self.parent_path() / QN_INKFILTER_FROM_APP).lexically_normal().string();
}

bool WriteAllTo(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t written = write(fd, p, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

// The framework passes on only the vendor options a job names itself; for
// the others the job takes the printer's defaults (those of the web page and
// of Set-Printer-Attributes).
void AddPrinterVendorDefaults(pappl_job_t* job,
                              std::vector<std::pair<std::string, std::string>>* vendor) {
    ipp_t* attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    if (attrs == nullptr) return;
    for (const VendorOption& option : VendorOptions()) {
        const std::string name = option.pszName;
        bool named = false;
        for (const auto& [given, value] : *vendor) named = named || given == name;
        if (named) continue;
        ipp_attribute_t* attr = ippFindAttribute(attrs, (name + "-default").c_str(), IPP_TAG_ZERO);
        if (attr == nullptr) continue;
        char value[256];
        ippAttributeString(attr, value, sizeof(value));
        vendor->emplace_back(name, value);
    }
    ippDelete(attrs);
}

}  // namespace

PrintJob::PrintJob(pappl_job_t* job, pappl_device_t* device, const family::Model& model)
    : pJob_(job), gate_(papplJobGetPrinter(job)), pDevice_(device), model_(model) {}

PrintJob::~PrintJob() {
    if (engine_.Running()) engine_.Cancel();
    relay_.reset();
    for (const int fd : {nJobSpoolFd_, nPageSpoolFd_}) {
        if (fd >= 0) close(fd);
    }
}

bool PrintJob::Begin(pappl_pr_options_t* options) {
    const pappl_media_col_t& media = options->media;
    request_.sMediaName = media.size_name;
    request_.nMediaWidth = media.size_width;
    request_.nMediaLength = media.size_length;
    request_.margins = {media.left_margin, media.right_margin, media.top_margin,
                        media.bottom_margin};
    bMediaNamed_ = papplJobGetAttribute(pJob_, "media") != nullptr ||
                   papplJobGetAttribute(pJob_, "media-col") != nullptr;
    // The framework takes the tray that holds the job's paper when the job
    // names none; the printer's own choice (AUTO) is the driver's default, as
    // in the CUPS driver, so only a tray the job asks for is taken.
    if (JobNamesSource(pJob_)) request_.sMediaSource = media.source;
    request_.sMediaType = media.type;
    request_.nPrintQuality = options->print_quality;
    request_.bPhotoContent = options->print_content_optimize == PAPPL_CONTENT_PHOTO;
    request_.eColor = ColorOf(options->print_color_mode);
    request_.nCopies = options->copies;
    request_.bCollate = CollatedCopies(pJob_);
    for (int i = 0; i < options->num_vendor; ++i) {
        request_.aVendor.emplace_back(options->vendor[i].name, options->vendor[i].value);
    }
    AddPrinterVendorDefaults(pJob_, &request_.aVendor);
    // The framework would repeat an image's page for every copy; the engine
    // makes the copies instead, as it does for every other document.
    options->copies = 1;
    std::string reason;
    if (!cancel_.Open()) return Fail("The job cannot watch for a cancel.");
    if (!dir_.Create("quarnel-printer-app", &reason)) return Fail(reason);
    return true;
}

bool PrintJob::StartPage(const pappl_pr_options_t& options) {
    if (bFailed_) return false;
    const cups_page_header2_t& header = options.header;
    const std::string problem = HeaderProblem(header);
    if (!problem.empty()) return Fail(problem);
    if (!engine_.Running() && !StartEngine(header)) return false;
    if (header.HWResolution[0] != static_cast<unsigned>(plan_.nDpi) ||
        header.HWResolution[1] != static_cast<unsigned>(plan_.nDpi)) {
        return Fail("A page comes at " + std::to_string(header.HWResolution[0]) + "x" +
                    std::to_string(header.HWResolution[1]) + " dpi; the job prints at " +
                    std::to_string(plan_.nDpi) + " dpi.");
    }
    nRasterWidth_ = static_cast<int>(header.cupsWidth);
    nRasterLines_ = static_cast<int>(header.cupsHeight);
    placement_ =
        PlacePage(plan_, nRasterWidth_, nRasterLines_,
                  GrayFormat(header.cupsColorSpace) ? PixelFormat::kGray : PixelFormat::kRgb);
    aLine_.resize(static_cast<std::size_t>(placement_.nWidth) * 3);
    nNextLine_ = 0;
    nLinesSeen_ = 0;
    ++nPage_;
    if (nPageSpoolFd_ >= 0 &&
        (ftruncate(nPageSpoolFd_, 0) != 0 || lseek(nPageSpoolFd_, 0, SEEK_SET) != 0)) {
        return Fail("The page cannot be kept for its copies: " + std::string(std::strerror(errno)));
    }
    char ppm[64];
    const int length =
        std::snprintf(ppm, sizeof ppm, "P6\n%d %d\n255\n", placement_.nWidth, placement_.nHeight);
    return SendBytes(reinterpret_cast<const std::uint8_t*>(ppm), static_cast<std::size_t>(length));
}

void PrintJob::WriteLine(unsigned y, const std::uint8_t* pLine) {
    ++nLinesSeen_;
    if (bFailed_ || bEngineStopped_ || Cancelled()) return;
    const int printable = static_cast<int>(y) - placement_.nShiftY;
    if (printable < 0) return;
    while (nNextLine_ < printable && nNextLine_ < placement_.nHeight) EmitLine(nullptr);
    if (nNextLine_ == printable && nNextLine_ < placement_.nHeight) EmitLine(pLine);
}

bool PrintJob::EndPage() {
    if (bFailed_) return false;
    if (!Cancelled() && nLinesSeen_ < nRasterLines_) {
        // The document ended inside the page: what came prints, then the job ends.
        while (!bEngineStopped_ && nNextLine_ < placement_.nHeight) EmitLine(nullptr);
        papplJobSetReasons(pJob_, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        return Fail("Page " + std::to_string(nPage_) +
                    " of the document is cut short: " + std::to_string(nLinesSeen_) + " of its " +
                    std::to_string(nRasterLines_) + " lines came.");
    }
    while (!bEngineStopped_ && !Cancelled() && nNextLine_ < placement_.nHeight) EmitLine(nullptr);
    if (plan_.nPageRepeats > 1 && !Cancelled()) Replay(nPageSpoolFd_, plan_.nPageRepeats - 1);
    if (!bFailed_ && !Cancelled()) {
        ++nPagesDone_;
        if (bCountPages_) papplJobSetImpressionsCompleted(pJob_, 1);
    }
    return !bFailed_;
}

bool PrintJob::End() {
    if (Cancelled()) {
        papplLogJob(pJob_, PAPPL_LOGLEVEL_INFO,
                    "The job was cancelled; the engine ends its sheet.");
        if (engine_.Running()) engine_.Cancel();
    } else if (!engine_.Running()) {
        return bFailed_ ? false : Fail("The document holds no page.");
    } else {
        if (!bFailed_ && plan_.nJobPasses > 1) Replay(nJobSpoolFd_, plan_.nJobPasses - 1);
        std::string reason;
        if (!engine_.Finish(&reason) && !bFailed_) Fail(EndReason(reason));
    }
    if (relay_) {
        relay_->Finish();
        papplDeviceFlush(pDevice_);
        if (relay_->StreamFailed() && !bFailed_) {
            Fail("The printer stopped taking the print data.");
        }
        papplLogJob(pJob_, PAPPL_LOGLEVEL_DEBUG, "%llu bytes sent to the printer.",
                    static_cast<unsigned long long>(relay_->StreamBytes()));
    }
    if (!bFailed_ && !Cancelled()) {
        const int copies = request_.nCopies;
        if (copies > 1) papplJobSetImpressionsCompleted(pJob_, nPagesDone_ * (copies - 1));
    }
    return !bFailed_;
}

bool PrintJob::Fail(const std::string& reason) {
    if (!bFailed_) {
        papplLogJob(pJob_, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
        papplJobSetMessage(pJob_, "%s", reason.c_str());
    }
    bFailed_ = true;
    return false;
}

bool PrintJob::Cancelled() {
    if (!cancel_.Raised() && papplJobIsCanceled(pJob_)) cancel_.Raise();
    return cancel_.Raised();
}

bool PrintJob::StartEngine(const cups_page_header2_t& header) {
    request_.nXdpi = static_cast<int>(header.HWResolution[0]);
    request_.nYdpi = static_cast<int>(header.HWResolution[1]);
    request_.bGrayPages = GrayFormat(header.cupsColorSpace);
    if (!bMediaNamed_ && header.cupsPageSize[0] > 0 && header.cupsPageSize[1] > 0) {
        // A raster document of a client that named no paper: the paper of its pages.
        request_.sMediaName.clear();
        request_.nMediaWidth = static_cast<int>(std::lround(header.cupsPageSize[0] * 2540 / 72));
        request_.nMediaLength = static_cast<int>(std::lround(header.cupsPageSize[1] * 2540 / 72));
    }
    std::string reason;
    if (!PlanJob(model_, request_, &plan_, &reason)) return Fail(reason);
    for (const Setting& setting : plan_.aSettings) {
        papplLogJob(pJob_, PAPPL_LOGLEVEL_DEBUG, "%s=%s", setting.first.c_str(),
                    setting.second.c_str());
    }
    const std::string rc = dir_.File(ModelFileName(model_, "rc").c_str());
    const std::string paperInfo = dir_.File(ModelFileName(model_, "paperinf").c_str());
    if (!WriteJobResourceFile(rc, model_.pszDisplayName, plan_.aSettings, &reason)) {
        return Fail(reason);
    }
    const family::Paper& paper = *plan_.pMedia->pPaper;
    std::FILE* file = std::fopen(paperInfo.c_str(), "w");
    const bool written =
        file != nullptr &&
        std::fprintf(file, "%s:%s\t%d\t%d\n", paper.pszName, paper.pszDescription,
                     family::PrintableWidthDots(paper), family::PrintableHeightDots(paper)) > 0;
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        return Fail("The job's paper information " + paperInfo + " cannot be written.");
    }
    if (plan_.nJobPasses > 1 && (nJobSpoolFd_ = OpenSpool(dir_, "job.ppm")) < 0) {
        return Fail("The job cannot be kept for its copies: " + std::string(std::strerror(errno)));
    }
    if (plan_.nPageRepeats > 1 && (nPageSpoolFd_ = OpenSpool(dir_, "page.ppm")) < 0) {
        return Fail("A page cannot be kept for its copies: " + std::string(std::strerror(errno)));
    }
    relay_ = std::make_unique<runner::OutputRelay>(
        [this](const std::uint8_t* p, std::size_t n) { return WriteToDevice(p, n); },
        [this](std::string_view line) { TakeStatusLine(line); }, [this] { Cancelled(); });
    if (!relay_->Start(&reason)) return Fail(reason);
    runner::EngineLaunch launch;
    launch.sProgram = EnginePath();
    launch.sPaperInfo = paperInfo;
    launch.sResourceFile = rc;
    launch.sTempDir = dir_.Path();
    launch.nOutputFd = relay_->StreamFd();
    launch.nStatusFd = relay_->StatusFd();
    const bool started = engine_.Start(launch, &reason);
    relay_->ReleaseWriteEnds();
    if (!started) return Fail(reason);
    papplLogJob(pJob_, PAPPL_LOGLEVEL_INFO, "Printing at %s on %s (engine process %d).",
                plan_.pQuality->pszName, paper.pszName, static_cast<int>(engine_.Pid()));
    return true;
}

void PrintJob::EmitLine(const std::uint8_t* pSource) {
    ComposeLine(placement_, pSource, nRasterWidth_, aLine_.data());
    ++nNextLine_;
    SendBytes(aLine_.data(), aLine_.size());
}

bool PrintJob::SendBytes(const std::uint8_t* p, std::size_t n) {
    for (const int fd : {nJobSpoolFd_, nPageSpoolFd_}) {
        if (fd >= 0 && !WriteAllTo(fd, p, n)) {
            return Fail("The job cannot be kept for its copies: " +
                        std::string(std::strerror(errno)));
        }
    }
    if (!bEngineStopped_ && !engine_.Send(p, n)) bEngineStopped_ = true;
    return true;
}

// Sends what a spool file holds again, `nTimes` times, to the engine only.
bool PrintJob::Replay(int nSpoolFd, int nTimes) {
    std::vector<std::uint8_t> buffer(kReplayChunk);
    for (int pass = 0; pass < nTimes && !bEngineStopped_ && !Cancelled(); ++pass) {
        if (lseek(nSpoolFd, 0, SEEK_SET) != 0) return Fail("The kept copy cannot be read.");
        for (;;) {
            const ssize_t n = read(nSpoolFd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail("The kept copy cannot be read.");
            if (n == 0) break;
            if (!engine_.Send(buffer.data(), static_cast<std::size_t>(n))) {
                bEngineStopped_ = true;
                break;
            }
        }
    }
    return !bFailed_;
}

void PrintJob::TakeStatusLine(std::string_view line) {
    struct Prefix {
        std::string_view text;
        pappl_loglevel_t level;
    };
    static constexpr Prefix kPrefixes[] = {
        {"ERROR: ", PAPPL_LOGLEVEL_ERROR},  {"Error: ", PAPPL_LOGLEVEL_ERROR},
        {"WARNING: ", PAPPL_LOGLEVEL_WARN}, {"INFO: ", PAPPL_LOGLEVEL_INFO},
        {"DEBUG: ", PAPPL_LOGLEVEL_DEBUG},
    };
    pappl_loglevel_t level = PAPPL_LOGLEVEL_DEBUG;
    std::string_view text = line;
    for (const Prefix& prefix : kPrefixes) {
        if (line.starts_with(prefix.text)) {
            level = prefix.level;
            if (prefix.text == "ERROR: ") text.remove_prefix(prefix.text.size());
            break;
        }
    }
    papplLogJob(pJob_, level, "inkfilter: %.*s", static_cast<int>(line.size()), line.data());
    if (level == PAPPL_LOGLEVEL_ERROR) {
        std::lock_guard<std::mutex> hold(statusLock_);
        sEngineError_.assign(text);
    }
}

bool PrintJob::WriteToDevice(const std::uint8_t* p, std::size_t n) {
    return papplDeviceWrite(pDevice_, p, n) == static_cast<ssize_t>(n);
}

std::string PrintJob::EndReason(const std::string& engineReason) {
    std::lock_guard<std::mutex> hold(statusLock_);
    if (sEngineError_.empty()) return engineReason;
    // Trim blanks the engine's own lines carry after their prefix.
    std::size_t first = 0;
    while (first < sEngineError_.size() &&
           std::isspace(static_cast<unsigned char>(sEngineError_[first]))) {
        ++first;
    }
    return "The print engine stopped: " + sEngineError_.substr(first);
}

}  // namespace qn::papp
