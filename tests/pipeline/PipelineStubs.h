// Recording stand-ins for the stages the band pipeline calls.
#pragma once

#include <cstdint>
#include <vector>

namespace qn {
struct LineStore;
}

namespace qn::test {

struct KernelCall {
    int nFirstLine;
    int nLineCount;
    int nStartX;
    int nCountX;
    bool bAreaClear;  // the halftone output area was all zero on entry
    int nSelectCallsBefore;
    int nPrepareCallsBefore;
    bool bIntoBandLine;  // the kernel context named the band's own output area
};

struct BitDepthCall {
    std::uint16_t wPrintMode;  // the mode the "I" command was sent for
    int nSelectCallsBefore;
    int nPrepareCallsBefore;
};

struct OutputCall {
    int nLines;
    int nInk;
    int nPhase;  // wOutputPhase during the call
    int nBandIndex;
    std::uint32_t nPaperPos;
    std::uint16_t wBlockRows;
    std::uint8_t nBlockStep;
    std::uint16_t wInkOnPage;
};

struct Recorder {
    // What the stand-ins do.
    std::uint8_t selectSetsMethod = 2;     // nHalftoneMethod chosen by the selection
    std::uint16_t selectAddsModeBits = 0;  // bits the selection sets in wPrintMode
    std::uint8_t kernelResult = 1;         // what the kernel reports
    int lineStoreCount = 1;
    // What they saw.
    int selectCalls = 0;
    int prepareCalls = 0;
    std::vector<KernelCall> kernelCalls;
    std::vector<BitDepthCall> bitDepthCalls;
    std::vector<OutputCall> outputCalls;
    std::vector<const LineStore*> resetStores;
};

extern Recorder recorder;

void ResetRecorder();

}  // namespace qn::test
