// The printer callbacks: each a short sequence of job-setup and command-
// stream steps, with the page-buffering logic that holds back the tail of a
// draft page until the next page starts.
#include "filter/PrinterCallbacks.h"

#include <cstdio>

#include "engine/output/CommandBytes.h"
#include "engine/output/JobCommands.h"
#include "engine/output/OutputBuffer.h"
#include "engine/output/OutputSink.h"
#include "engine/pipeline/BandPipeline.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/pipeline/EngineMemory.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/EngineSetup.h"
#include "engine/setup/JobInfo.h"
#include "engine/setup/PageState.h"
#include "engine/setup/PrintSettings.h"
#include "filter/JobDriver.h"
#include "filter/PrinterFuncTable.h"
#include "filter/Termination.h"

namespace qn {

namespace {

// Past the page buffer, straight to the printer's sink.
void WriteDirect(const std::uint8_t* bytes, std::size_t size) {
    PrinterOutput().Write(bytes, size);
}

}  // namespace

int StartJobInk(JobInfo* job, PageState* ps) {
    EngineContext* ctx = ps->pContext;
    BuildPrintSettings(job, ps);
    BuildEngineContext(ps);
    ResetOutputState(ctx);
    AllocatePageBuffer(ctx);
    SendJobStart(ctx);
    return AllocateEngineMemory(ps);
}

int EndJobInk() {
    WriteDirect(kPrinterReset, sizeof kPrinterReset);
    FreePageBuffer();
    return 0;
}

int StartPageInk(JobInfo* /*job*/, PageState* ps) {
    EngineContext* ctx = ps->pContext;
    if (ctx->bOutFlags & kOutBuffering) {
        if (ctx->bOutFlags & kOutFirstPage) {
            ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags & ~kOutFirstPage);
        } else {
            FlushPageTail(ctx);
            FlushOutput(ctx);
        }
        ComputeTailStart(ctx);
    }
    SetBandGeometry(ps);
    SendPageSetup(ctx);
    return 0;
}

int EndPageInk(PageState* ps) {
    EngineContext* ctx = ps->pContext;
    if (ctx->bOutFlags & kOutHolding) {
        WriteOutput(ctx, kHeldFormFeed, sizeof kHeldFormFeed);
    } else {
        WriteDirect(kFormFeed, sizeof kFormFeed);
    }
    if (!(ctx->bOutFlags & kOutBuffering)) PrinterOutput().Flush();
    return 0;
}

int AbortInk() {
    WriteDirect(kFormFeed, sizeof kFormFeed);
    PrinterOutput().Flush();
    IgnoreTerminationSignal();
    return 0;
}

int MSendBandData_INK(JobInfo* job, PageState* ps) {
    EngineContext* ctx = ps->pContext;
    if (!InitGrayMemory(ps, RasterBuffer(), job->nImageWidth)) {
        // The status line keeps its text, old function name and spacing
        // included: it is matched as it stands.
        std::fputs("DEBUG:   MSendBandData_INK() InitGrayMemory\n", stderr);
        return 1;
    }
    SetBandGeometry(ps);
    ctx->wInkStartX = static_cast<std::uint16_t>(FindInkStartX(ctx, ps->pBand));
    if (ctx->bBandHasInk & 1)
        ctx->wInkEndX = static_cast<std::uint16_t>(FindInkEndX(ctx, ps->pBand));
    ProcessBand(ctx, ps->pBand);
    FreeBandMemory();
    return 0;
}

void InstallPrinterFunctions() {
    PrinterFuncTable& table = PrinterFunctions();
    table.pfnStartJob = StartJobInk;
    table.pfnEndJob = EndJobInk;
    table.pfnStartPage = StartPageInk;
    table.pfnEndPage = EndPageInk;
    table.pfnAbort = AbortInk;
    table.pfnBand = MSendBandData_INK;
}

int PrintJob(JobInfo* job) {
    return RunPrintJobSideBySide(job, InstallPrinterFunctions, PipelineThreads());
}

}  // namespace qn
