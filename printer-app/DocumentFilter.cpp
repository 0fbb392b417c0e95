// The document filters: Ghostscript's start, its raster read page by page
// into the job, and its end; a raster file read the same way.
#include "printer-app/DocumentFilter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "printer-app/Drivers.h"
#include "printer-app/PrintJob.h"
#include "runner/ChildProcess.h"

#ifndef QN_GHOSTSCRIPT_PATH
#error "QN_GHOSTSCRIPT_PATH must name Ghostscript"
#endif

namespace qn::papp {

namespace {

constexpr const char* kPdf = "application/pdf";
constexpr const char* kPostScript = "application/postscript";
constexpr std::size_t kMessageLimit = 1 << 16;  // Ghostscript's messages kept for the reason

// The renderer's raster pipe, read as the raster library asks, watching the
// job's cancel while it waits.
struct RasterPipe {
    int fd;
    const runner::CancelFlag* pCancel;
};

ssize_t ReadRaster(void* pContext, unsigned char* pBuffer, std::size_t nBytes) {
    auto* pipe = static_cast<RasterPipe*>(pContext);
    for (;;) {
        if (pipe->pCancel->Raised()) return -1;
        pollfd fds[2] = {{pipe->fd, POLLIN, 0}, {pipe->pCancel->Fd(), POLLIN, 0}};
        if (poll(fds, 2, 200) < 0 && errno != EINTR) return -1;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = read(pipe->fd, pBuffer, nBytes);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::string Points(int nHundredthsMm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", nHundredthsMm * 72.0 / 2540.0);
    return text;
}

std::vector<std::string> RendererArguments(pappl_job_t* job, const pappl_pr_options_t& options) {
    const bool pdf = std::strcmp(papplJobGetFormat(job), kPdf) == 0;
    const bool mono = (options.print_color_mode & PAPPL_COLOR_MODE_MONOCHROME) != 0;
    std::vector<std::string> args = {QN_GHOSTSCRIPT_PATH,
                                     "-q",
                                     "-dNOPAUSE",
                                     "-dBATCH",
                                     "-dSAFER",
                                     "-dNOPROMPT",
                                     "-sstdout=%stderr",
                                     "-sDEVICE=pwgraster",
                                     "-dcupsBitsPerColor=8",
                                     mono ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                                     "-r" + std::to_string(options.printer_resolution[0]) + "x" +
                                         std::to_string(options.printer_resolution[1]),
                                     "-dDEVICEWIDTHPOINTS=" + Points(options.media.size_width),
                                     "-dDEVICEHEIGHTPOINTS=" + Points(options.media.size_length),
                                     "-dFIXEDMEDIA"};
    if (options.print_scaling != PAPPL_SCALING_NONE) {
        args.emplace_back(pdf ? "-dPDFFitPage" : "-dPSFitPage");
    }
    if (pdf) args.emplace_back("-dPDFSTOPONERROR");
    if (options.first_page > 1) args.push_back("-dFirstPage=" + std::to_string(options.first_page));
    if (options.last_page >= options.first_page &&
        options.last_page < static_cast<unsigned>(INT_MAX)) {
        args.push_back("-dLastPage=" + std::to_string(options.last_page));
    }
    args.emplace_back("-sOutputFile=%stdout");
    args.emplace_back("-f");
    args.emplace_back(papplJobGetFilename(job));
    return args;
}

// What the renderer said, for a reason: its first error line, else its last line.
std::string RendererMessage(int fd) {
    std::string text(kMessageLimit, '\0');
    const ssize_t n = pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::string last;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == '*' || line.front() == ' ')) line.remove_prefix(1);
        if (line.empty() || line.starts_with("INFO:")) continue;
        if (line.find("rror") != std::string_view::npos) return std::string(line);
        last = line;
    }
    return last;
}

bool PrintPages(cups_raster_t* raster, pappl_pr_options_t* options, PrintJob* print) {
    std::vector<std::uint8_t> line;
    cups_page_header2_t header;
    while (!print->Cancelled() && cupsRasterReadHeader2(raster, &header)) {
        options->header = header;
        if (!print->StartPage(*options)) return false;
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (print->Cancelled()) return true;
            if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) !=
                header.cupsBytesPerLine) {
                print->EndPage();
                return print->Fail("The rendered document ends inside a page.");
            }
            print->WriteLine(y, line.data());
        }
        if (!print->EndPage()) return false;
    }
    return true;
}

}  // namespace

bool PdfLooksComplete(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char tail[1024];
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t from =
        size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
    const ssize_t n = size > 0 ? pread(fd, tail, sizeof tail, from) : 0;
    close(fd);
    return n > 0 && std::string_view(tail, static_cast<std::size_t>(n)).find("%%EOF") !=
                        std::string_view::npos;
}

namespace {

// PDF and PostScript through Ghostscript.
bool RenderWithGhostscript(pappl_job_t* job, pappl_pr_options_t* options, PrintJob& print,
                           bool ok) {
    if (ok && (papplJobGetFilename(job) == nullptr || papplJobGetFormat(job) == nullptr)) {
        ok = print.Fail("The job holds no document.");
    }
    if (ok && std::strcmp(papplJobGetFormat(job), kPdf) == 0 &&
        !PdfLooksComplete(papplJobGetFilename(job))) {
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        ok = print.Fail(
            "The PDF document is incomplete: it does not end with its end-of-file "
            "marker (%%EOF).");
    }
    int rasterFds[2] = {-1, -1};
    const int messages = memfd_create("ghostscript-messages", MFD_CLOEXEC);
    if (ok && (messages < 0 || pipe2(rasterFds, O_CLOEXEC) != 0)) {
        ok =
            print.Fail(std::string("No pipe to the renderer can be made: ") + std::strerror(errno));
    }
    pid_t renderer = -1;
    if (ok) {
        runner::ChildLaunch launch;
        launch.aArgv = RendererArguments(job, *options);
        launch.aEnvironment = runner::EnvironmentWith("TMPDIR", papplGetTempDir());
        launch.nStdout = rasterFds[1];
        launch.nStderr = messages;
        int error = 0;
        renderer = runner::StartChild(launch, "Error: Ghostscript cannot be started: ", &error);
        if (renderer < 0)
            ok = print.Fail(std::string("Ghostscript cannot be started: ") + std::strerror(error));
    }
    if (rasterFds[1] >= 0) close(rasterFds[1]);
    if (renderer > 0) {
        RasterPipe pipe{rasterFds[0], &print.CancelSignal()};
        cups_raster_t* raster = cupsRasterOpenIO(ReadRaster, &pipe, CUPS_RASTER_READ);
        const bool pages = raster != nullptr && PrintPages(raster, options, &print);
        if (raster != nullptr) cupsRasterClose(raster);
        close(rasterFds[0]);
        rasterFds[0] = -1;
        bool told = print.Cancelled();
        if (told) kill(renderer, SIGTERM);
        const int status = runner::AwaitChild(renderer, print.CancelSignal(), &told);
        if (!told && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
            const std::string said = RendererMessage(messages);
            print.Fail("The document cannot be rendered (Ghostscript ended with " +
                       runner::DescribeEnd(status) + ")" + (said.empty() ? "." : ": " + said));
        }
        ok = pages;
    }
    if (rasterFds[0] >= 0) close(rasterFds[0]);
    if (messages >= 0) close(messages);
    return ok;
}

// A raster file read as it is.
bool ReadRasterFile(pappl_job_t* job, pappl_pr_options_t* options, PrintJob& print, bool ok) {
    const char* path = papplJobGetFilename(job);
    const int fd = ok && path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (ok && fd < 0) {
        ok = print.Fail(std::string("The job's document cannot be read: ") + std::strerror(errno));
    }
    if (fd >= 0) {
        cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
        ok = raster != nullptr && PrintPages(raster, options, &print);
        if (raster != nullptr) cupsRasterClose(raster);
        close(fd);
    }
    return ok;
}

// A filter's job from its start to its end: `body` gets the job begun
// (`ok` false when that failed) and says whether it printed.
bool RunFilter(pappl_job_t* job, pappl_device_t* device,
               bool (*body)(pappl_job_t*, pappl_pr_options_t*, PrintJob&, bool)) {
    const family::Model* model = ModelOfDriver(papplPrinterGetDriverName(papplJobGetPrinter(job)));
    if (model == nullptr) return false;
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 0, true);
    if (options == nullptr) return false;
    PrintJob print(job, device, *model);
    print.CountPages();
    bool ok = print.Begin(options);
    ok = body(job, options, print, ok);
    ok = print.End() && ok;
    papplJobDeletePrintOptions(options);
    return ok;
}

}  // namespace

bool RenderDocument(pappl_job_t* job, pappl_device_t* device, void*) {
    return RunFilter(job, device, RenderWithGhostscript);
}

bool RenderRasterFile(pappl_job_t* job, pappl_device_t* device, void*) {
    return RunFilter(job, device, ReadRasterFile);
}

void AddDocumentFilters(pappl_system_t* system) {
    papplSystemAddMIMEFilter(system, kPdf, "image/pwg-raster", RenderDocument, nullptr);
    papplSystemAddMIMEFilter(system, kPostScript, "image/pwg-raster", RenderDocument, nullptr);
    // Raster that comes as a file rather than a stream (the test page); the
    // framework has no way of its own to print one.
    for (const char* raster : {"image/pwg-raster", "image/urf"}) {
        papplSystemAddMIMEFilter(system, raster, "image/pwg-raster", RenderRasterFile, nullptr);
    }
}

}  // namespace qn::papp
