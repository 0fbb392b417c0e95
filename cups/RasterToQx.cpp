// The job, in the order it runs: the command line and the PPD, the first
// page (which fixes the copies and starts the engine), every page cut or
// padded to the printable area and sent as PPM (again for each copy the
// filter makes), the repeats for collated copies, and the end of the engine.
// A failure's reason is the job's last status line.
#include "cups/RasterToQx.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cups/CopyPlan.h"
#include "cups/EnginePath.h"
#include "cups/JobPlan.h"
#include "cups/LeftoverDirs.h"
#include "cups/PageGeometry.h"
#include "cups/RasterInput.h"
#include "cups/StatusLines.h"
#include "cups/Termination.h"
#include "runner/EngineProcess.h"
#include "src_header/qnfiletool.h"

namespace qn::rastertoqx {

namespace {

using runner::EngineProcess;
using runner::PrivateDir;

constexpr const char* kDirPrefix = "rastertoqx";  // the job's directory: rastertoqx-XXXXXX
constexpr const char* kNoPages =
    "The job holds no pages: the document is empty or could not be rendered.";
constexpr std::size_t kReplayChunk = 1 << 18;  // bytes of a kept page sent at a time

// A page kept in the job's directory while its first copy is sent, for the
// copies the filter makes itself.
class KeptPage {
  public:
    ~KeptPage() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(const std::string& sPath, std::string* reason) {
        if (fd_ < 0) fd_ = open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
            *reason = "The filter cannot keep the page for its copies in " + sPath + ": " +
                      std::strerror(errno) + ".";
            return false;
        }
        sPath_ = sPath;
        return true;
    }
    bool Write(const std::uint8_t* p, std::size_t n, std::string* reason) {
        while (n > 0) {
            const ssize_t w = write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                *reason = "Keeping the page for its copies in " + sPath_ +
                          " failed: " + std::strerror(w < 0 ? errno : ENOSPC) + ".";
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    // Sends the kept page once more; false when the engine stopped reading
    // or the page could not be read back (then *reason is set).
    bool SendTo(EngineProcess& engine, std::string* reason) {
        if (lseek(fd_, 0, SEEK_SET) != 0) return ReadFailure(reason);
        std::vector<std::uint8_t> chunk(kReplayChunk);
        for (;;) {
            const ssize_t n = read(fd_, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadFailure(reason);
            if (n == 0) return engine.Flush();
            if (!engine.Send(chunk.data(), static_cast<std::size_t>(n))) return false;
        }
    }

  private:
    bool ReadFailure(std::string* reason) {
        *reason = "The kept page " + sPath_ + " cannot be read: " + std::strerror(errno) + ".";
        return false;
    }
    int fd_ = -1;
    std::string sPath_;
};

class Job {
  public:
    Job(const JobPlan& plan, int nJobCopies, int nInputFd)
        : plan_(plan), nJobCopies_(nJobCopies), nInputFd_(nInputFd) {}
    // 0: printed or cancelled; 1: failed, and Error() says why.
    int Run();
    const std::string& Error() const { return sError_; }

  private:
    enum class PageEnd { kWhole, kTruncated, kStopped, kFailed };

    int PrintPasses(RasterInput& input);
    bool Begin(const cups_page_header2_t& first, std::string* reason);
    bool WriteEngineFiles(std::string* reason);
    std::string ModelFile(const char* pszSuffix) const;
    PageEnd SendPage(RasterInput& input, const cups_page_header2_t& header,
                     const PagePlacement& placement);
    PageEnd SendCopies(RasterInput& input, const cups_page_header2_t& header,
                       const PagePlacement& placement);
    void ReportTrailingData(RasterInput& input, int nPages, RasterInput::Header what,
                            const std::string& fault);
    void ReportResolutionStep(const cups_page_header2_t& header, const PagePlacement& placement);
    int Fail(const std::string& reason);
    int EndJob();

    const JobPlan& plan_;
    int nJobCopies_;
    int nInputFd_;
    CopyPlan copies_;
    PrivateDir dir_;
    JobDirLock dirLock_;  // released before the directory goes
    EngineProcess engine_{TerminationFlag()};
    KeptPage keptPage_;
    int nSpoolFd_ = -1;
    long long nSheet_ = 0;  // sheets sent to the engine
    bool bResolutionReported_ = false;
    std::string sError_;
};

// Collated copies need the job a second time: the first pass keeps a copy of
// the raster stream. The copies follow from the first page's header: a
// renderer that made the copies itself says NumCopies 1.
int Job::Run() {
    std::string reason;
    const char* tmp = std::getenv("TMPDIR");
    RemoveLeftoverDirs(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", kDirPrefix);
    if (!dir_.Create(kDirPrefix, &reason) || !dirLock_.Take(dir_.Path(), &reason)) {
        return Fail(reason);
    }
    if (plan_.bCollate && nJobCopies_ > 1) {
        const std::string spool = dir_.File("job.ras");
        nSpoolFd_ = open(spool.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (nSpoolFd_ < 0) {
            return Fail("The filter cannot keep the job for collated copies in " + spool + ": " +
                        std::strerror(errno) + ".");
        }
    }
    RasterInput input(nInputFd_, nSpoolFd_);
    int status = 0;
    switch (input.Open()) {
        case RasterInput::Start::kRaster:
            status = PrintPasses(input);
            break;
        case RasterInput::Start::kEmpty:
            status = Fail(kNoPages);
            break;
        case RasterInput::Start::kNotRaster:
            status = Fail(
                "The print data is not CUPS raster: it does not begin with a raster "
                "synchronisation word.");
            break;
        case RasterInput::Start::kAppleRaster:
            status = Fail(
                "The print data is Apple raster, which this filter does not read; the "
                "queue must render CUPS raster for it.");
            break;
        case RasterInput::Start::kStopped:
            status =
                input.Cancelled() ? EndJob() : Fail("The filter stopped: " + input.Failure() + ".");
            break;
    }
    if (nSpoolFd_ >= 0) close(nSpoolFd_);
    return status;
}

int Job::PrintPasses(RasterInput& first) {
    std::unique_ptr<RasterInput> replay;
    RasterInput* input = &first;
    for (long long pass = 0;; ++pass) {
        int page = 0;
        for (;;) {
            cups_page_header2_t header;
            std::string fault;
            const RasterInput::Header next = input->ReadHeader(&header, &fault);
            if (next == RasterInput::Header::kStopped) break;
            if (next != RasterInput::Header::kPage && page == 0) {
                if (next == RasterInput::Header::kEnd) return Fail(kNoPages);
                if (next == RasterInput::Header::kCut) {
                    return Fail("The print data is damaged: it ends inside the first page header.");
                }
                return Fail("The first page header of the print data is invalid: " + fault);
            }
            if (next == RasterInput::Header::kEnd) break;
            if (next != RasterInput::Header::kPage) {
                if (pass == 0) ReportTrailingData(*input, page, next, fault);
                break;
            }
            ++page;
            PagePlacement placement;
            std::string reason;
            if (!PlacePage(header, plan_.area, plan_.nResolutionInner, &placement, &reason)) {
                return Fail("Page " + std::to_string(page) + ": " + reason);
            }
            if (nSheet_ == 0 && !Begin(header, &reason)) return Fail(reason);
            if (pass == 0) ReportResolutionStep(header, placement);
            ReportInfoLine("Printing page %d.", page);
            const PageEnd end = SendCopies(*input, header, placement);
            if (end == PageEnd::kStopped) break;
            if (end == PageEnd::kFailed) return Fail(sError_);
            if (end == PageEnd::kTruncated) {
                if (!input->Failure().empty()) break;  // the reason is the input's
                return Fail("The print data ends inside page " + std::to_string(page) +
                            "; the rest of that page is left blank.");
            }
        }
        if (input->Cancelled() || TerminationRequested()) break;
        if (!input->Failure().empty()) return Fail("The filter stopped: " + input->Failure() + ".");
        if (pass + 1 >= copies_.Passes()) break;
        // The next collated copy: the job again, from the kept copy.
        if (lseek(nSpoolFd_, 0, SEEK_SET) != 0) {
            return Fail(std::string("The kept copy of the job cannot be read: ") +
                        std::strerror(errno) + ".");
        }
        replay = std::make_unique<RasterInput>(nSpoolFd_, -1);
        if (replay->Open() != RasterInput::Start::kRaster) {
            if (replay->Cancelled()) break;
            return Fail("The kept copy of the job cannot be read.");
        }
        input = replay.get();
    }
    return EndJob();
}

// What follows the last page and is no page is read to its end and named in
// one line: the pages before it printed.
void Job::ReportTrailingData(RasterInput& input, int nPages, RasterInput::Header what,
                             const std::string& fault) {
    if (!input.SkipRest()) return;
    const unsigned long long bytes = input.BytesRead() - input.HeaderOffset();
    if (what == RasterInput::Header::kCut) {
        ReportWarningLine(
            "The print data holds %llu bytes after page %d that end inside a page header; they "
            "were not printed.",
            bytes, nPages);
    } else {
        ReportWarningLine(
            "The print data holds %llu bytes after page %d that are no page (the header's %s); "
            "they were not printed.",
            bytes, nPages, fault.c_str());
    }
}

// A raster at another resolution than the print quality's: said once per
// job. A coarser one has come from a renderer that followed another quality
// than the one that prints (a queue's default against the job's IPP
// print-quality); its pixels are printed larger.
void Job::ReportResolutionStep(const cups_page_header2_t& header, const PagePlacement& placement) {
    if (bResolutionReported_ || (placement.nReduce == 1 && placement.nEnlarge == 1)) return;
    bResolutionReported_ = true;
    const int dpi = ResolutionDpi(plan_.nResolutionInner);
    if (placement.nReduce > 1) {
        ReportDebugLine("pages at %u dpi, printed at %d dpi: blocks of %dx%d pixels averaged",
                        header.HWResolution[0], dpi, placement.nReduce, placement.nReduce);
        return;
    }
    ReportWarningLine(
        "The pages were rendered at %u dpi, coarser than the %d dpi of the print quality that "
        "prints them; each pixel is printed %d times across and down.",
        header.HWResolution[0], dpi, placement.nEnlarge);
}

bool Job::Begin(const cups_page_header2_t& first, std::string* reason) {
    if (!PlanCopies(nJobCopies_, first.NumCopies, plan_.bCollate, nSpoolFd_ >= 0,
                    plan_.nEngineMaxCopies, &copies_, reason)) {
        return false;
    }
    ReportDebugLine(
        "%lld copies (job %d, raster %u), %s: each page printed %d times by inkfilter and "
        "sent to it %lld times",
        copies_.nCopies, nJobCopies_, first.NumCopies,
        copies_.bCollated ? "collated" : "uncollated", copies_.nEngineCopies, copies_.nPageRepeats);
    if (!WriteEngineFiles(reason)) return false;
    runner::EngineLaunch launch;
    launch.sProgram = EnginePath();
    launch.sPaperInfo = ModelFile("paperinf");
    launch.sResourceFile = ModelFile("rc");
    launch.sTempDir = dir_.Path();
    if (!engine_.Start(launch, reason)) return false;
    ReportDebugLine("engine %s started (process %d)", launch.sProgram.c_str(),
                    static_cast<int>(engine_.Pid()));
    return true;
}

// "<dir>/qnqx121rc": the model's file names, in the job's directory.
std::string Job::ModelFile(const char* pszSuffix) const {
    std::string name = "qn" + plan_.sModel + pszSuffix;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return dir_.File(name.c_str());
}

// The job's own resource file, in the form inkconfig writes, and a paper
// information holding the chosen paper only.
bool Job::WriteEngineFiles(std::string* reason) {
    if (!ApplyJobPlan(plan_, copies_.nEngineCopies, copies_.bCollated, reason)) return false;
    const std::string rc = ModelFile("rc");
    if (WriteRcFile(rc.c_str(), GetRcInfo()) != 0) {
        *reason = "The filter cannot write the job's resource file " + rc + ".";
        return false;
    }
    const std::string pi = ModelFile("paperinf");
    std::FILE* file = std::fopen(pi.c_str(), "w");
    const bool ok =
        file != nullptr && std::fprintf(file, "%s:%s\t%d\t%d\n", plan_.sPaperType.c_str(),
                                        plan_.sPaperDescription.c_str(), plan_.area.nWidth600,
                                        plan_.area.nHeight600) > 0;
    if (file == nullptr || std::fclose(file) != 0 || !ok) {
        *reason = "The filter cannot write the job's paper information " + pi + ".";
        return false;
    }
    ReportDebugLine("paper %s, printable %dx%d dots at 600 dpi", plan_.sPaperType.c_str(),
                    plan_.area.nWidth600, plan_.area.nHeight600);
    return true;
}

// A page and the copies of it that the filter makes: the page goes to the
// engine as it is read (and into the kept page), then the kept page again.
Job::PageEnd Job::SendCopies(RasterInput& input, const cups_page_header2_t& header,
                             const PagePlacement& placement) {
    PageEnd end = SendPage(input, header, placement);
    if (end == PageEnd::kStopped || end == PageEnd::kFailed) return end;
    for (long long repeat = 0;; ++repeat) {
        for (int copy = 0; copy < copies_.nEngineCopies; ++copy) ReportSheet(++nSheet_);
        if (repeat + 1 >= copies_.nPageRepeats) return end;
        std::string reason;
        if (!keptPage_.SendTo(engine_, &reason)) {
            if (reason.empty()) return PageEnd::kStopped;
            sError_ = reason;
            return PageEnd::kFailed;
        }
    }
}

// One page as PPM of exactly the printable size. Raster lines above or below
// the printable area are read and dropped, printable lines the raster does
// not cover are white; a raster that ends early leaves the rest white.
Job::PageEnd Job::SendPage(RasterInput& input, const cups_page_header2_t& header,
                           const PagePlacement& placement) {
    const bool keep = copies_.nPageRepeats > 1;
    if (keep && !keptPage_.Open(dir_.File("page.ppm"), &sError_)) return PageEnd::kFailed;
    bool kept = true;
    auto emit = [&](const std::uint8_t* p, std::size_t n) {
        if (keep && kept && !keptPage_.Write(p, n, &sError_)) kept = false;
        return kept && engine_.Send(p, n);
    };
    char ppmHeader[64];
    const int headerLength = std::snprintf(ppmHeader, sizeof ppmHeader, "P6\n%d %d\n255\n",
                                           placement.nWidth, placement.nHeight);
    if (!emit(reinterpret_cast<const std::uint8_t*>(ppmHeader),
              static_cast<std::size_t>(headerLength))) {
        return kept ? PageEnd::kStopped : PageEnd::kFailed;
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(placement.nWidth) * 3);
    std::vector<std::uint8_t> scratch(header.cupsBytesPerLine);
    const auto rasterLines = static_cast<long>(header.cupsHeight);
    bool intact = true;
    long read = 0;  // raster lines read
    auto readLine = [&](std::uint8_t* pLine) {
        intact = intact && read < rasterLines && input.ReadLine(pLine);
        if (intact) ++read;
        return intact;
    };
    PrintLines source(header, placement);
    int made = 0;  // lines at the print resolution made from the raster
    auto advanceTo = [&](int target) {
        while (made <= target && source.Next(readLine)) ++made;
        return made > target;
    };
    for (int y = 0; y < placement.nHeight; ++y) {
        // The raster line this printable line shows; with a bleed, the
        // nearest one for the lines above and below the raster.
        int wanted = y - placement.nOffsetY;
        if (placement.bBleed) wanted = std::clamp(wanted, 0, placement.nSourceHeight - 1);
        const bool covered =
            wanted >= 0 && wanted < placement.nSourceHeight && intact && advanceTo(wanted);
        ComposeLine(placement, covered ? source.Line() : nullptr, line.data());
        if (input.Cancelled()) return PageEnd::kStopped;
        if (!emit(line.data(), line.size())) return kept ? PageEnd::kStopped : PageEnd::kFailed;
    }
    while (intact && read < rasterLines) readLine(scratch.data());
    if (input.Cancelled() || !engine_.Flush()) return PageEnd::kStopped;
    return intact ? PageEnd::kWhole : PageEnd::kTruncated;
}

// A failure: the pages sent so far are finished properly; the reason is
// reported once the input has ended.
int Job::Fail(const std::string& reason) {
    if (engine_.Running()) {
        std::string ignored;
        engine_.Finish(&ignored);
    }
    sError_ = reason;
    return 1;
}

int Job::EndJob() {
    if (TerminationRequested()) {
        engine_.Cancel();
        ReportInfoLine("The job was cancelled.");
        return 0;
    }
    std::string reason;
    if (engine_.Running() && !engine_.Finish(&reason)) return Fail(reason);
    return 0;
}

// A failure's reason goes out after the rest of the input has been read:
// the renderer before the filter then ends its work and its own status
// lines first, and the reason is the job's last line, the one the queue
// shows as its state message.
int ReportFailure(int nInputFd, const std::string& reason) {
    if (nInputFd == STDIN_FILENO) {
        RasterInput rest(nInputFd, -1);
        rest.SkipRest();
    }
    ReportErrorLine("%s", reason.c_str());
    return 1;
}

}  // namespace

int RunFilter(int argc, char** argv) {
    // A back end that goes away makes the writes fail instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 6 || argc > 7) {
        std::fputs("Usage: rastertoqx job-id user title copies options [file]\n", stderr);
        return 1;
    }
    if (!InstallTerminationHandler()) {
        ReportErrorLine("The filter cannot watch for a cancel: %s.", std::strerror(errno));
        return 1;
    }
    int copies = 1;
    const int input = argc == 7 ? -1 : STDIN_FILENO;  // a file given: no renderer before us
    if (!ParseJobCopies(argv[4], &copies)) {
        return ReportFailure(input, std::string("The number of copies \"") + argv[4] +
                                        "\" is not a number from 1 to 2147483647.");
    }
    JobPlan plan;
    std::string reason;
    if (!LoadJobPlan(std::getenv("PPD"), argv[5], &plan, &reason)) {
        return ReportFailure(input, reason);
    }
    int fd = STDIN_FILENO;
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ReportErrorLine("The print file %s cannot be opened: %s.", argv[6],
                            std::strerror(errno));
            return 1;
        }
    }
    Job job(plan, copies, fd);
    const int status = job.Run();
    if (status != 0) ReportFailure(fd, job.Error());
    if (fd != STDIN_FILENO) close(fd);
    return status;
}

}  // namespace qn::rastertoqx
