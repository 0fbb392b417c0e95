// WriteOutput: every byte to the page buffer while a tail is held back, else to the printer's sink.
#include "engine/output/OutputBuffer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/output/OutputCapture.h"
#include "engine/output/OutputSink.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/EngineContext.h"

namespace qn {

namespace {

// A held-back tail that would not fit the page buffer cannot be kept back:
// what is buffered goes out now and the rest of the job is sent unbuffered,
// which the printer takes like the last page of a job.
void StopHoldingBack(EngineContext* ctx) {
    const auto held = static_cast<std::size_t>(ctx->pPageWrite - ctx->pPageBuffer);
    std::fputs("ERROR: Page buffer too small, page tail sent unbuffered.\n", stderr);
    PrinterOutput().Write(ctx->pPageBuffer, held);
    ctx->pPageWrite = ctx->pPageBuffer;
    ctx->bOutFlags = static_cast<std::uint8_t>(ctx->bOutFlags & ~(kOutHolding | kOutBuffering));
}

bool FitsPageBuffer(const EngineContext* ctx, std::int32_t len) {
    if (ctx->pPageBuffer == nullptr) return false;
    const std::ptrdiff_t used = ctx->pPageWrite - ctx->pPageBuffer;
    return used >= 0 && len <= kPageBufferSize - used;
}

}  // namespace

int WriteOutput(EngineContext* ctx, const std::uint8_t* bytes, std::int32_t len) {
    // A sheet made away from the job's thread: kept for the job's thread.
    if (ctx->pCapture != nullptr) return ctx->pCapture->Write(bytes, len);
    if (ctx->bOutFlags & kOutHolding) {
        if (FitsPageBuffer(ctx, len)) {
            if (len > 0) std::memcpy(ctx->pPageWrite, bytes, static_cast<std::size_t>(len));
            ctx->pPageWrite += len;
            return 1;
        }
        StopHoldingBack(ctx);
    }
    if (len <= 0) return 1;
    return PrinterOutput().Write(bytes, static_cast<std::size_t>(len)) ? 1 : 0;
}

int FlushOutput(EngineContext* /*ctx*/) {
    PrinterOutput().Flush();
    return 1;
}

int SendZeroBlock(EngineContext* ctx) {
    // Cleared before every use, so that no earlier caller's bytes can leak out.
    static std::array<std::uint8_t, 256> zeroBlock;
    zeroBlock.fill(0);
    return WriteOutput(ctx, zeroBlock.data(), static_cast<std::int32_t>(zeroBlock.size()));
}

}  // namespace qn
