// The job, in the order it runs: the command line and the PPD, the first
// page (which fixes copies and collation and starts the engine), every page
// cut or padded to the printable area and sent as PPM, the repeats for
// collated copies, and the end of the engine.
#include "cups/RasterToQx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cups/EnginePath.h"
#include "cups/JobPlan.h"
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

constexpr std::uint64_t kSyncWordSize = 4;  // the raster stream's first bytes
constexpr const char* kNoPages =
    "The job holds no pages: the document is empty or could not be rendered.";

// The copies as the printer makes them. Uncollated copies are the engine's
// own (each page N times in a row, Collate OFF); collated copies are the
// whole job sent N times with the engine's Collate ON (each page once).
struct CopyPlan {
    int nCopies = 1;
    bool bCollated = false;
    int SheetsPerPage() const { return bCollated ? 1 : nCopies; }
    int Passes() const { return bCollated ? nCopies : 1; }
};

bool ParseCopies(const char* text, int* copies) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 9999) return false;
    *copies = static_cast<int>(value);
    return true;
}

class Job {
  public:
    Job(const JobPlan& plan, int nJobCopies, int nInputFd)
        : plan_(plan), nJobCopies_(nJobCopies), nInputFd_(nInputFd) {}
    int Run();

  private:
    enum class PageEnd { kWhole, kTruncated, kStopped };

    bool Begin(const cups_page_header2_t& first, std::string* reason);
    bool WriteEngineFiles(std::string* reason);
    std::string ModelFile(const char* pszSuffix) const;
    PageEnd SendPage(RasterInput& input, const cups_page_header2_t& header,
                     const PagePlacement& placement);
    int PrintPasses(RasterInput& input);
    int Fail(const std::string& reason);
    int EndJob();

    const JobPlan& plan_;
    int nJobCopies_;
    int nInputFd_;
    CopyPlan copies_;
    PrivateDir dir_;
    EngineProcess engine_{TerminationFlag()};
    int nSpoolFd_ = -1;
    int nSheet_ = 0;  // sheets sent to the engine
};

// Collated copies need the job a second time: the first pass keeps a copy of
// the raster stream. The engine's Copies and Collate follow from the first
// page's header: a renderer that made the copies itself says NumCopies 1.
int Job::Run() {
    std::string reason;
    if (!dir_.Create("rastertoqx", &reason)) return Fail(reason);
    if (plan_.bCollate && nJobCopies_ > 1) {
        const std::string spool = dir_.File("job.ras");
        nSpoolFd_ = open(spool.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (nSpoolFd_ < 0) {
            return Fail("The filter cannot keep the job for collated copies in " + spool + ": " +
                        std::strerror(errno) + ".");
        }
    }
    RasterInput input(nInputFd_, nSpoolFd_);
    if (!input.Open()) {
        if (input.Cancelled()) return EndJob();
        if (!input.Failure().empty()) return Fail("The filter stopped: " + input.Failure() + ".");
        if (input.BytesRead() == 0) return Fail(kNoPages);
        return Fail(std::string("The print data is not CUPS raster (") + cupsRasterErrorString() +
                    ").");
    }
    const int status = PrintPasses(input);
    if (nSpoolFd_ >= 0) close(nSpoolFd_);
    return status;
}

int Job::PrintPasses(RasterInput& first) {
    std::unique_ptr<RasterInput> replay;
    RasterInput* input = &first;
    for (int pass = 0;; ++pass) {
        cups_page_header2_t header;
        int page = 0;
        while (input->ReadHeader(&header)) {
            ++page;
            PagePlacement placement;
            std::string reason;
            if (!PlacePage(header, plan_.area, plan_.nResolutionInner, &placement, &reason)) {
                return Fail("Page " + std::to_string(page) + ": " + reason);
            }
            if (nSheet_ == 0 && !Begin(header, &reason)) return Fail(reason);
            ReportInfoLine("Printing page %d.", page);
            const PageEnd end = SendPage(*input, header, placement);
            if (end == PageEnd::kStopped) break;
            for (int copy = 0; copy < copies_.SheetsPerPage(); ++copy) ReportSheet(++nSheet_);
            if (end == PageEnd::kTruncated) {
                return Fail("The print data ends inside page " + std::to_string(page) +
                            "; the rest of that page is left blank.");
            }
        }
        if (input->Cancelled() || TerminationRequested()) break;
        if (!input->Failure().empty()) return Fail("The filter stopped: " + input->Failure() + ".");
        if (page == 0 && input->BytesRead() > kSyncWordSize) {
            return Fail("The print data is damaged: it ends inside the first page header.");
        }
        if (page == 0) return Fail(kNoPages);
        if (pass + 1 >= copies_.Passes()) break;
        // The next collated copy: the job again, from the kept copy.
        if (lseek(nSpoolFd_, 0, SEEK_SET) != 0) {
            return Fail(std::string("The kept copy of the job cannot be read: ") +
                        std::strerror(errno) + ".");
        }
        replay = std::make_unique<RasterInput>(nSpoolFd_, -1);
        if (!replay->Open()) {
            if (replay->Cancelled()) break;
            return Fail("The kept copy of the job cannot be read.");
        }
        input = replay.get();
    }
    return EndJob();
}

bool Job::Begin(const cups_page_header2_t& first, std::string* reason) {
    copies_.nCopies = first.NumCopies >= 1 ? static_cast<int>(first.NumCopies) : nJobCopies_;
    copies_.bCollated = plan_.bCollate && copies_.nCopies > 1;
    if (copies_.bCollated && nSpoolFd_ < 0) {
        // Copies asked for by the raster alone: made by the engine, uncollated.
        copies_.bCollated = false;
    }
    if (copies_.nCopies > plan_.nMaxCopies) {
        *reason = "The printer makes at most " + std::to_string(plan_.nMaxCopies) + " copies; " +
                  std::to_string(copies_.nCopies) + " were asked for.";
        return false;
    }
    ReportDebugLine("%d copies (job %d, raster %u), %s", copies_.nCopies, nJobCopies_,
                    first.NumCopies, copies_.bCollated ? "collated" : "uncollated");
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
    if (!ApplyJobPlan(plan_, copies_.nCopies, copies_.bCollated, reason)) return false;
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

// One page as PPM of exactly the printable size. Raster lines above or below
// the printable area are read and dropped, printable lines the raster does
// not cover are white; a raster that ends early leaves the rest white.
Job::PageEnd Job::SendPage(RasterInput& input, const cups_page_header2_t& header,
                           const PagePlacement& placement) {
    char ppmHeader[64];
    const int headerLength = std::snprintf(ppmHeader, sizeof ppmHeader, "P6\n%d %d\n255\n",
                                           placement.nWidth, placement.nHeight);
    if (!engine_.Send(reinterpret_cast<const std::uint8_t*>(ppmHeader),
                      static_cast<std::size_t>(headerLength))) {
        return PageEnd::kStopped;
    }
    std::vector<std::uint8_t> source(header.cupsBytesPerLine);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(placement.nWidth) * 3);
    const int rasterLines = static_cast<int>(header.cupsHeight);
    const int sourceWidth = static_cast<int>(header.cupsWidth);
    bool intact = true;
    int next = 0;  // next raster line to read
    auto readLine = [&]() {
        intact = intact && input.ReadLine(source.data(), header.cupsBytesPerLine);
        ++next;
        return intact;
    };
    while (intact && next < -placement.nOffsetY && next < rasterLines) readLine();
    for (int y = 0; y < placement.nHeight; ++y) {
        const int wanted = y - placement.nOffsetY;
        const bool covered = wanted >= 0 && wanted < rasterLines && intact && readLine();
        ComposeLine(placement, covered ? source.data() : nullptr, sourceWidth, line.data());
        if (input.Cancelled() || !engine_.Send(line.data(), line.size())) return PageEnd::kStopped;
    }
    while (intact && next < rasterLines) readLine();
    if (input.Cancelled() || !engine_.Flush()) return PageEnd::kStopped;
    return intact ? PageEnd::kWhole : PageEnd::kTruncated;
}

// A failure: the pages sent so far are finished properly, then the reason.
int Job::Fail(const std::string& reason) {
    if (engine_.Running()) {
        std::string ignored;
        engine_.Finish(&ignored);
    }
    ReportErrorLine("%s", reason.c_str());
    return 1;
}

int Job::EndJob() {
    if (TerminationRequested()) {
        engine_.Cancel();
        ReportInfoLine("The job was cancelled.");
        return 0;
    }
    std::string reason;
    if (engine_.Running() && !engine_.Finish(&reason)) {
        ReportErrorLine("%s", reason.c_str());
        return 1;
    }
    return 0;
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
    if (!ParseCopies(argv[4], &copies)) {
        ReportErrorLine("The number of copies \"%s\" is not a number from 1 to 9999.", argv[4]);
        return 1;
    }
    JobPlan plan;
    std::string reason;
    if (!LoadJobPlan(std::getenv("PPD"), argv[5], &plan, &reason)) {
        ReportErrorLine("%s", reason.c_str());
        return 1;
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
    if (fd != STDIN_FILENO) close(fd);
    return status;
}

}  // namespace qn::rastertoqx
