// A printer-callback table that records what the job driver asks of it.
#include "tests/filter/RecordingPrinter.h"

#include <unistd.h>

#include <filesystem>

#include "engine/setup/BandBuffers.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "filter/JobDriver.h"
#include "filter/PrinterFuncTable.h"

namespace qn::test {

namespace {

int StartJob(JobInfo* job, PageState* ps) {
    Recorder().events.push_back("StartJob");
    BuildPrintSettings(job, ps);  // the band split the driver reads
    return Recorder().nFailStartJob;
}

int EndJob() {
    Recorder().events.push_back("EndJob");
    return 0;
}

int StartPageRec(JobInfo*, PageState*) {
    Recorder().events.push_back("StartPage");
    // Counting before the comparison makes the setting 1-based, so its default 0 matches no call.
    return ++Recorder().nStartPages == Recorder().nFailStartPageAt ? 1 : 0;
}

int EndPageRec(PageState*) {
    Recorder().events.push_back("EndPage");
    return 0;
}

int Abort() {
    Recorder().events.push_back("Abort");
    return 0;
}

int Band(JobInfo*, PageState* ps) {
    RecordingPrinter& r = Recorder();
    const std::uint8_t* raster = RasterBuffer();
    const std::size_t size = RasterBufferSize();
    r.events.push_back("Band " + std::to_string(ps->wBandIndex) + " n=" + std::to_string(size) +
                       " first=" + std::to_string(raster[0]) +
                       " last=" + std::to_string(raster[size - 1]));
    if (!r.tmpDir.empty()) {
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(r.tmpDir))
            ++files;
        r.spoolFiles.push_back(files);
    }
    // The flag is cleared after one truncation, so later bands run on whatever the driver then
    // finds in the spool file.
    if (r.bTruncateSpoolAtBand && GetDriverState().nSpoolFd >= 0) {
        if (ftruncate(GetDriverState().nSpoolFd, 0) != 0) r.events.push_back("truncate failed");
        r.bTruncateSpoolAtBand = false;
    }
    // Counting after the comparison makes the setting 0-based: 0 fails the first band, and the
    // default -1 fails none.
    return r.nBands++ == r.nFailBand ? 1 : 0;
}

}  // namespace

RecordingPrinter& Recorder() {
    static RecordingPrinter recorder;
    return recorder;
}

void InstallRecordingPrinter() {
    PrinterFuncTable& t = PrinterFunctions();
    t.pfnStartJob = StartJob;
    t.pfnEndJob = EndJob;
    t.pfnStartPage = StartPageRec;
    t.pfnEndPage = EndPageRec;
    t.pfnAbort = Abort;
    t.pfnBand = Band;
}

}  // namespace qn::test
