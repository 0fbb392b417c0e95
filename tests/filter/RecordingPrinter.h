// A printer-callback table that records what the job driver asks of it, so
// that the driver's call order, copies, spooling and failures can be checked
// without the raster engine.
#pragma once

#include <string>
#include <vector>

namespace qn::test {

struct RecordingPrinter {
    std::vector<std::string>
        events;                   // "StartJob", "StartPage", "Band i n=<bytes> first=<byte>", ...
    std::vector<int> spoolFiles;  // files in TMPDIR seen at every band
    int nFailBand = -1;           // the band (counted over the job) whose callback fails
    int nFailStartJob = 0;        // result of the start-job callback
    int nFailStartPageAt = 0;     // the start-page call (1-based) that fails
    bool bTruncateSpoolAtBand = false;  // empties the spool file during the first band
    std::string tmpDir;                 // the TMPDIR of the test
    int nBands = 0;
    int nStartPages = 0;
};

// The recorder the installed callbacks write to.
RecordingPrinter& Recorder();

// Installs the recording callbacks (and resets the recorder's counters).
void InstallRecordingPrinter();

}  // namespace qn::test
