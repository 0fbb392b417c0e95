// The framing of the printer command stream: the job preamble, the page
// setup of every sheet and the flushes of a held-back page tail.
#pragma once

#include <cstdint>

namespace qn {

struct EngineContext;

// Job preamble: 13 zero blocks, the enter sequence and a printer reset.
int SendJobStart(EngineContext* ctx);

// Page setup of one sheet: enter sequence, R I M D N N P T s S, then Y and X.
int SendPageSetup(EngineContext* ctx);

// "I": bit depth of the dots and the inks in use; remembered in bLastBitDepth.
int SendBitDepthCommand(EngineContext* ctx);

// Single commands of the page setup.
int SendResolutionCommand(EngineContext* ctx);   // "R"
int SendCompressionCommand(EngineContext* ctx);  // "M"
int SendDirectionCommand(EngineContext* ctx);    // "D"
int SendThicknessCommand(EngineContext* ctx);    // "N" 04
int SendMediaCommand(EngineContext* ctx);        // "N" 05
int SendPassLayoutCommand(EngineContext* ctx);   // "P"
int SendPaperSourceCommand(EngineContext* ctx);  // "T"
int SendPaperSizeCommand(EngineContext* ctx);    // "s"
int SendMarginsCommand(EngineContext* ctx);      // "S"

// Byte the "I" command carries for the current print mode (00, 10, 30, 31).
std::uint8_t BitDepthByte(std::uint16_t wPrintMode);

// Paper position (1/24000 inch) beyond which this page's output is held back.
void ComputeTailStart(EngineContext* ctx);

// Writes the held-back tail, preceded by "t" unless the final flush runs.
int FlushPageTail(EngineContext* ctx);

// End of job with page buffering: writes the last held-back tail without
// the marker that announces another page.
void FlushLastPage(EngineContext* ctx);

}  // namespace qn
