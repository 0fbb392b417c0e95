#include "engine/pipeline/ParallelBand.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/halftone/DiffusionLines.h"
#include "engine/halftone/DiffusionNoise.h"
#include "engine/halftone/ErrorDiffusion.h"
#include "engine/halftone/FastPass.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/output/EncodedRows.h"
#include "engine/output/LineOutput.h"
#include "engine/output/RowOutput.h"
#include "engine/pipeline/BandWorkers.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PageState.h"

namespace qn {

namespace {

constexpr int kPreparedLines = 32;  // source lines prepared ahead of the kernel at most
constexpr int kChunkSlots = 3;      // chunks in flight: being halftoned, encoded, written
constexpr int kLinesPerPiece = 2;   // output lines of one piece of encoding work
constexpr int kWakeLines = 16;      // lines the kernel moves on before a worker is told
constexpr int kLinesPerWake = 4;    // of those, lines for each worker woken
constexpr std::uint16_t kPhaseChunks = 0;

// A record's bytes on their way into a line store.
struct RecordCopy {
    std::uint8_t* dst;
    const std::uint8_t* src;
    std::uint16_t n;
    std::uint8_t store;  // index of the store in aLineStore
};

constexpr int kCopiesPerPiece = 32;

// One chunk in flight: its halftone output area, the dot levels of the
// lines whose bytes are packed here, and its encoded rows.
struct ChunkSlot {
    std::unique_ptr<std::uint8_t[]> area;
    std::unique_ptr<Lanes[]> levels;
    std::vector<std::uint8_t> deferred;  // per output line: its levels wait to be packed
    std::vector<std::uint8_t> forward;   // its scan direction
    std::vector<std::uint8_t> packed;    // what packing it gave the result
    EncodedRows rows;
    int nLines = 0;
    int nKernelResult = 0;
    std::atomic<int> pending{0};     // pieces of its encoding not yet done
    std::vector<RecordCopy> copies;  // its records on their way into the stores
    std::size_t posted = 0;          // copies handed to the workers
    std::atomic<int> copying{0};     // copy pieces not yet done
};

// A piece of encoding work: output lines [first, last) of a slot's chunk.
struct Piece {
    int slot;
    int first;  // encoding: output lines [first, last); copying: copies [first, last)
    int last;
    bool copies;
};

class ParallelBand final : public BandJob,
                           public LinePreparations,
                           public LevelRows,
                           public StoreCopies {
  public:
    bool Run(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1, int chunkLines);

    bool RunOne(int worker) override;
    const PreparedLine* Find(int source, int startX, int countX) override;
    Lanes* Row(int line) override;
    void Deferred(int line, bool forward) override;
    void Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
              std::uint16_t n) override;
    void Settle(const LineStore* store) override;

  private:
    bool Reserve(int workers, const EncodedRows::Geometry& geometry, int outputLines, int columns);
    int ChunkResult(const ChunkSlot& slot) const;
    bool StartPreparations(const EngineContext* ctx, const BandInfo* band, LineKernel kernel,
                           int x0, int count);
    bool PrepareNext(int worker, int ahead);
    bool EncodeNext(int worker);
    void PostPieces(int slot, int outputLines);
    void PostCopies(int slot);
    void Push(const Piece& piece);
    void WaitCopied(ChunkSlot& slot);
    void DoCopies(const Piece& piece);
    void EmitOldest(EngineContext* ctx, const BandInfo* band);
    void EmitReady(EngineContext* ctx, const BandInfo* band);
    void WaitEncoded(ChunkSlot& slot);

    BandWorkers* workers_ = nullptr;
    int helper_ = 0;  // the pipeline thread's scratch index: after the workers'

    // Line preparation.
    bool preparing_ = false;
    const EngineContext* ctx_ = nullptr;
    const BandInfo* band_ = nullptr;
    int x0_ = 0;
    int count_ = 0;
    int lines_ = 0;
    int passes_ = 1;
    bool wide_ = false;
    int draws_ = 0;
    const DiffusionNoise* noise_ = nullptr;
    std::unique_ptr<DiffusionNoise> ownNoise_;
    std::array<std::array<NoiseCursors, 2>, kBandLines> starts_{};
    std::array<PreparedLine, kPreparedLines> ring_;
    std::array<std::atomic<int>, kPreparedLines> ready_{};  // the line each slot holds, or -1
    std::atomic<int> next_{0};                              // the next line to prepare
    std::atomic<int> consumed_{0};                          // the line the kernel works on
    std::vector<std::unique_ptr<ColourConverter>> converters_;

    // Chunks in flight.
    std::array<ChunkSlot, kChunkSlots> slots_;
    int current_ = 0;    // the slot the kernel writes
    int emitting_ = -1;  // the slot whose rows are routed, or -1
    EngineContext* out_ = nullptr;
    std::array<std::atomic<int>, kMaxLineStores> storeCopies_{};  // copies into each store pending
    int columns_ = 0;      // output columns of the band's kernel calls
    int outputLines_ = 0;  // output lines a chunk holds at most
    std::unique_ptr<OutputGeometry> geometry_;
    std::array<int, kChunkSlots> queue_{};  // slots in the order their chunks are written
    int queueHead_ = 0;
    int queued_ = 0;
    std::mutex pieceMutex_;
    std::vector<Piece> pieces_;  // a ring of pieces waiting for a worker
    std::size_t pieceHead_ = 0;
    std::size_t pieceCount_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> scratch_;
    std::size_t scratchBytes_ = 0;
    std::size_t levelCapacity_ = 0;
};

std::unique_ptr<ParallelBand> g_band;

bool ParallelBand::Reserve(int workers, const EncodedRows::Geometry& geometry, int outputLines,
                           int columns) {
    const auto helpers = static_cast<std::size_t>(workers) + 1;  // the pipeline thread too
    while (converters_.size() < helpers) {
        converters_.emplace_back(new (std::nothrow) ColourConverter);
        if (!converters_.back()) return false;
    }
    const std::size_t bytes = EncodedRows::kScratchBytes;
    if (bytes > scratchBytes_ || scratch_.size() < helpers) {
        scratch_.clear();
        scratchBytes_ = 0;
        for (std::size_t i = 0; i < helpers; ++i) {
            scratch_.emplace_back(new (std::nothrow) std::uint8_t[bytes]);
            if (!scratch_.back()) return false;
        }
        scratchBytes_ = bytes;
    }
    const std::size_t levels =
        static_cast<std::size_t>(outputLines) * static_cast<std::size_t>(std::max(columns, 1));
    for (ChunkSlot& s : slots_) {
        if (!s.area) s.area.reset(new (std::nothrow) std::uint8_t[kBandLineSize]);
        if (!s.area || !s.rows.Reserve(geometry, outputLines)) return false;
        std::memset(s.area.get(), 0, kBandLineSize);
        if (levels > levelCapacity_) s.levels.reset(new (std::nothrow) Lanes[levels]);
        if (!s.levels) return false;
        s.copies.clear();
        s.copies.reserve(static_cast<std::size_t>(outputLines) *
                         static_cast<std::size_t>(geometry.nSubPasses) * 4);
        s.posted = 0;
        s.deferred.assign(static_cast<std::size_t>(outputLines), 0);
        s.forward.assign(static_cast<std::size_t>(outputLines), 0);
        s.packed.assign(static_cast<std::size_t>(outputLines), 0);
    }
    levelCapacity_ = std::max(levelCapacity_, levels);
    columns_ = columns;
    outputLines_ = outputLines;
    const std::size_t records =
        static_cast<std::size_t>(outputLines) * static_cast<std::size_t>(geometry.nSubPasses) * 4;
    const std::size_t pieces =
        static_cast<std::size_t>(kChunkSlots) *
        (static_cast<std::size_t>((outputLines + kLinesPerPiece - 1) / kLinesPerPiece) +
         records / kCopiesPerPiece + 2);
    if (pieces_.size() < pieces) pieces_.resize(pieces);
    pieceHead_ = pieceCount_ = 0;
    return true;
}

bool ParallelBand::StartPreparations(const EngineContext* ctx, const BandInfo* band,
                                     LineKernel kernel, int x0, int count) {
    FastKernelShape shape{};
    preparing_ = false;
    if (!FastKernelShapeOf(kernel, &shape) || count <= 0 || band->nLines > kBandLines) return true;
    const HalftoneState& st = *ctx->pHalftoneState;
    ctx_ = ctx;
    band_ = band;
    x0_ = x0;
    count_ = count;
    lines_ = band->nLines;
    passes_ = shape.nPasses;
    wide_ = shape.bWide;
    const int lanes = st.nInkMode == kInkModeBlackOnly ? 1 : 4;
    draws_ = count * static_cast<int>(ctx->nHorizontalRepeat) * lanes;
    if (st.pNoise == kNoiseTable.data()) {
        noise_ = &DiffusionNoise::Standard();
    } else {
        ownNoise_.reset(new (std::nothrow) DiffusionNoise(st.pNoise));
        if (!ownNoise_) return false;
        noise_ = ownNoise_.get();
    }
    for (PreparedLine& line : ring_)
        if (!line.Reserve(count, draws_, passes_)) return false;
    // Where the noise cursors stand at every pass of the band: each source
    // line first moves the primary index by its line's noise entry, then
    // every pass draws draws_ times.
    NoiseCursors at{st.nNoiseIndex, st.nNoiseIndex2};
    for (int line = 0; line < lines_; ++line) {
        at.index += st.pNoise[line & kNoiseMask];
        for (int pass = 0; pass < passes_; ++pass) {
            starts_[static_cast<std::size_t>(line)][static_cast<std::size_t>(pass)] = at;
            at = AdvanceCursors(*noise_, at, draws_);
        }
    }
    for (std::atomic<int>& r : ready_) r.store(-1, std::memory_order_relaxed);
    next_.store(0, std::memory_order_relaxed);
    consumed_.store(0, std::memory_order_relaxed);
    // The colour tables may have changed since the last band.
    for (auto& c : converters_) c->Forget();
    preparing_ = true;
    return true;
}

bool ParallelBand::PrepareNext(int worker, int ahead) {
    int line = next_.load(std::memory_order_relaxed);
    for (;;) {
        const int limit = std::min(lines_, consumed_.load(std::memory_order_acquire) + ahead);
        if (line >= limit) return false;
        if (next_.compare_exchange_weak(line, line + 1, std::memory_order_acq_rel)) break;
    }
    const std::size_t k = static_cast<std::size_t>(line % kPreparedLines);
    PreparedLine& prepared = ring_[k];
    const std::uint8_t* pixels =
        band_->pDataCur + static_cast<std::ptrdiff_t>(line) * band_->nLineBytes;
    prepared.FindRuns(ctx_, pixels, x0_, count_, *converters_[static_cast<std::size_t>(worker)]);
    for (int pass = 0; pass < passes_; ++pass)
        prepared.DrawPass(pass, *noise_, wide_,
                          starts_[static_cast<std::size_t>(line)][static_cast<std::size_t>(pass)],
                          draws_);
    ready_[k].store(line, std::memory_order_release);
    ready_[k].notify_all();
    return true;
}

const PreparedLine* ParallelBand::Find(int source, int startX, int countX) {
    if (!preparing_ || source < 0 || source >= lines_ || startX != x0_ || countX != count_)
        return nullptr;
    if (source > consumed_.load(std::memory_order_relaxed)) {
        consumed_.store(source, std::memory_order_release);
        // The window of lines to prepare has moved on; the workers are told
        // once it has room for a few lines, not for each, so that they
        // prepare lines in batches instead of waking for every one.
        if (source % kWakeLines == 0) workers_->Notify(kWakeLines / kLinesPerWake);
    }
    const std::size_t k = static_cast<std::size_t>(source % kPreparedLines);
    int held = ready_[k].load(std::memory_order_acquire);
    while (held != source) {
        // Not ready: prepare it here when no worker has taken it yet.
        if (next_.load(std::memory_order_relaxed) <= source && PrepareNext(helper_, 1)) {
            held = ready_[k].load(std::memory_order_acquire);
            continue;
        }
        ready_[k].wait(held, std::memory_order_acquire);
        held = ready_[k].load(std::memory_order_acquire);
    }
    return &ring_[k];
}

Lanes* ParallelBand::Row(int line) {
    if (line < 0 || line >= outputLines_ || columns_ <= 0) return nullptr;
    ChunkSlot& s = slots_[static_cast<std::size_t>(current_)];
    return s.levels.get() + static_cast<std::size_t>(line) * static_cast<std::size_t>(columns_);
}

void ParallelBand::Deferred(int line, bool forward) {
    ChunkSlot& s = slots_[static_cast<std::size_t>(current_)];
    s.deferred[static_cast<std::size_t>(line)] = 1;
    s.forward[static_cast<std::size_t>(line)] = forward ? 1 : 0;
}

// What the kernel call of the slot's chunk returns when it packs its own
// bytes: the OR of the first nonzero byte group, line after line.
int ParallelBand::ChunkResult(const ChunkSlot& slot) const {
    if (slot.nKernelResult != 0) return slot.nKernelResult;
    for (int line = 0; line < outputLines_; ++line) {
        const auto l = static_cast<std::size_t>(line);
        if (slot.deferred[l] != 0 && slot.packed[l] != 0) return slot.packed[l];
    }
    return 0;
}

void ParallelBand::PostPieces(int slot, int outputLines) {
    const int pieces = (outputLines + kLinesPerPiece - 1) / kLinesPerPiece;
    slots_[static_cast<std::size_t>(slot)].pending.store(pieces, std::memory_order_release);
    for (int p = 0; p < pieces; ++p) {
        const int first = p * kLinesPerPiece;
        Push({slot, first, std::min(outputLines, first + kLinesPerPiece), false});
    }
    workers_->Notify(pieces);
}

void ParallelBand::Push(const Piece& piece) {
    std::lock_guard<std::mutex> lock(pieceMutex_);
    pieces_[(pieceHead_ + pieceCount_) % pieces_.size()] = piece;
    ++pieceCount_;
}

void ParallelBand::Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
                        std::uint16_t n) {
    ChunkSlot& s = slots_[static_cast<std::size_t>(emitting_)];
    const auto index = static_cast<std::uint8_t>(store - out_->aLineStore.data());
    s.copies.push_back({dst, src, n, index});
    storeCopies_[index].fetch_add(1, std::memory_order_relaxed);
}

// Hands the copies the slot's routing has left so far to the workers.
void ParallelBand::PostCopies(int slot) {
    ChunkSlot& s = slots_[static_cast<std::size_t>(slot)];
    const std::size_t left = s.copies.size() - s.posted;
    if (left == 0) return;
    const auto pieces = static_cast<int>((left + kCopiesPerPiece - 1) / kCopiesPerPiece);
    s.copying.fetch_add(pieces, std::memory_order_acq_rel);
    for (int p = 0; p < pieces; ++p) {
        const auto first = s.posted + static_cast<std::size_t>(p) * kCopiesPerPiece;
        Push({slot, static_cast<int>(first),
              static_cast<int>(std::min(s.copies.size(), first + kCopiesPerPiece)), true});
    }
    s.posted = s.copies.size();
    workers_->Notify(pieces);
}

void ParallelBand::DoCopies(const Piece& piece) {
    ChunkSlot& s = slots_[static_cast<std::size_t>(piece.slot)];
    for (int i = piece.first; i < piece.last; ++i) {
        const RecordCopy& c = s.copies[static_cast<std::size_t>(i)];
        if (c.n == 0) continue;  // made by Settle already
        std::memcpy(c.dst, c.src, c.n);
        std::atomic<int>& pending = storeCopies_[c.store];
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.notify_all();
    }
    if (s.copying.fetch_sub(1, std::memory_order_acq_rel) == 1) s.copying.notify_all();
}

// A store's block is about to be written: every copy into it must be in.
void ParallelBand::Settle(const LineStore* store) {
    std::atomic<int>& pending =
        storeCopies_[static_cast<std::size_t>(store - out_->aLineStore.data())];
    if (pending.load(std::memory_order_acquire) == 0) return;
    // The store's last rows have mostly just been routed: their copies are
    // made here, the other stores' go to the workers as before.
    if (emitting_ >= 0) {
        const auto index = static_cast<std::uint8_t>(store - out_->aLineStore.data());
        ChunkSlot& s = slots_[static_cast<std::size_t>(emitting_)];
        for (std::size_t i = s.posted; i < s.copies.size(); ++i) {
            RecordCopy& c = s.copies[i];
            if (c.store != index || c.n == 0) continue;
            std::memcpy(c.dst, c.src, c.n);
            c.n = 0;
            pending.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    int left = pending.load(std::memory_order_acquire);
    while (left != 0) {
        if (!EncodeNext(helper_)) pending.wait(left, std::memory_order_acquire);
        left = pending.load(std::memory_order_acquire);
    }
}

// The slot's records are read by copies until they are done.
void ParallelBand::WaitCopied(ChunkSlot& slot) {
    int left = slot.copying.load(std::memory_order_acquire);
    while (left != 0) {
        if (!EncodeNext(helper_)) slot.copying.wait(left, std::memory_order_acquire);
        left = slot.copying.load(std::memory_order_acquire);
    }
    slot.copies.clear();
    slot.posted = 0;
}

bool ParallelBand::EncodeNext(int worker) {
    Piece piece{};
    {
        std::lock_guard<std::mutex> lock(pieceMutex_);
        if (pieceCount_ == 0) return false;
        piece = pieces_[pieceHead_];
        pieceHead_ = (pieceHead_ + 1) % pieces_.size();
        --pieceCount_;
    }
    if (piece.copies) {
        DoCopies(piece);
        return true;
    }
    ChunkSlot& s = slots_[static_cast<std::size_t>(piece.slot)];
    const std::size_t lineBytes = 4 * geometry_->planeStride;
    for (int line = piece.first; line < piece.last; ++line) {
        const auto l = static_cast<std::size_t>(line);
        if (s.deferred[l] == 0) continue;
        s.packed[l] = PackLevelRow(s.levels.get() + l * static_cast<std::size_t>(columns_),
                                   *geometry_, s.forward[l] != 0, s.area.get() + l * lineBytes);
    }
    s.rows.Encode(s.area.get(), piece.first, piece.last,
                  scratch_[static_cast<std::size_t>(worker)].get());
    if (s.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) s.pending.notify_all();
    return true;
}

bool ParallelBand::RunOne(int worker) {
    // Lines close to the kernel first, then the rows waiting to be written,
    // then lines further ahead.
    if (preparing_ && PrepareNext(worker, kPreparedLines / 2)) return true;
    if (EncodeNext(worker)) return true;
    return preparing_ && PrepareNext(worker, kPreparedLines);
}

void ParallelBand::WaitEncoded(ChunkSlot& slot) {
    int left = slot.pending.load(std::memory_order_acquire);
    while (left != 0) {
        // Encode a piece here rather than wait idle.
        if (!EncodeNext(helper_)) slot.pending.wait(left, std::memory_order_acquire);
        left = slot.pending.load(std::memory_order_acquire);
    }
}

void ParallelBand::EmitOldest(EngineContext* ctx, const BandInfo* band) {
    ChunkSlot& s = slots_[static_cast<std::size_t>(queue_[static_cast<std::size_t>(queueHead_)])];
    WaitEncoded(s);
    const int ink = ChunkResult(s);
    emitting_ = queue_[static_cast<std::size_t>(queueHead_)];
    OutputChunkRows(ctx, s.nLines, band, ink, s.area.get(), &s.rows, this);
    PostCopies(emitting_);
    emitting_ = -1;
    ctx->wOutputPhase = kPhaseChunks;
    ctx->wInkOnPage = static_cast<std::uint16_t>(ctx->wInkOnPage | ink);
    queueHead_ = (queueHead_ + 1) % kChunkSlots;
    --queued_;
}

void ParallelBand::EmitReady(EngineContext* ctx, const BandInfo* band) {
    while (
        queued_ > 0 &&
        slots_[static_cast<std::size_t>(queue_[static_cast<std::size_t>(queueHead_)])].pending.load(
            std::memory_order_acquire) == 0)
        EmitOldest(ctx, band);
}

bool ParallelBand::Run(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines) {
    workers_ = BandWorkers::Get();
    if (workers_ == nullptr) return false;
    helper_ = workers_->Count();
    geometry_.reset(new (std::nothrow) OutputGeometry(ctx, x0, x1 - x0));
    if (!geometry_ ||
        !Reserve(workers_->Count(), ChunkRowGeometry(ctx, band),
                 ChunkOutputLines(ctx, band, chunkLines), geometry_->columns) ||
        !StartPreparations(ctx, band, kernel, x0, x1 - x0)) {
        preparing_ = false;
        return false;
    }
    queueHead_ = queued_ = 0;
    out_ = ctx;
    emitting_ = -1;
    if (preparing_) SetLinePreparations(this);
    SetLevelRows(this);
    workers_->Run(this);

    // The chunks as the sequential loop makes them. Each kernel call writes
    // every byte of its columns in each of its lines, and the bytes outside
    // them stay zero for the whole band, so which earlier chunk an area held
    // never shows in the rows routed; the areas take turns.
    std::uint8_t* const ownArea = ctx->pBandLine;
    const int bandLines = band->nLines;
    int chunk = chunkLines;
    int count = 0;
    for (int first = 0; first < bandLines; ++count) {
        const int n = std::min(bandLines - first, chunk);
        const int slotIndex = count % kChunkSlots;
        ChunkSlot& s = slots_[static_cast<std::size_t>(slotIndex)];
        if (queued_ == kChunkSlots) EmitOldest(ctx, band);  // that is this slot's chunk
        WaitCopied(s);  // its records are rewritten by this chunk's encoding
        ctx->pBandLine = s.area.get();
        current_ = slotIndex;
        std::fill(s.deferred.begin(), s.deferred.end(), std::uint8_t{0});
        s.nKernelResult = kernel(ctx, first, band, n, x0, x1 - x0);
        s.nLines = n;
        queue_[static_cast<std::size_t>((queueHead_ + queued_) % kChunkSlots)] = slotIndex;
        ++queued_;
        // The rows are encoded when the kernel set a dot, and whenever the
        // bytes are yet to be packed (whether they hold a dot shows then).
        const bool packLater = std::any_of(s.deferred.begin(), s.deferred.end(),
                                           [](std::uint8_t d) { return d != 0; });
        if (s.nKernelResult != 0 || packLater)
            PostPieces(slotIndex, ChunkOutputLines(ctx, band, n));
        else
            s.pending.store(0, std::memory_order_release);
        EmitReady(ctx, band);
        first += n;
        chunk = n;
    }
    while (queued_ > 0) EmitOldest(ctx, band);
    // The stores carry over to the next band, the slots do not.
    for (ChunkSlot& slot : slots_) WaitCopied(slot);

    SetLinePreparations(nullptr);
    SetLevelRows(nullptr);
    workers_->Stop();
    preparing_ = false;
    ctx->pBandLine = ownArea;
    return true;
}

}  // namespace

bool RunParallelChunks(EngineContext* ctx, BandInfo* band, LineKernel kernel, int x0, int x1,
                       int chunkLines) {
    if (PipelineThreads() < 2) return false;
    if (!g_band) g_band.reset(new (std::nothrow) ParallelBand);
    return g_band && g_band->Run(ctx, band, kernel, x0, x1, chunkLines);
}

void ReleaseParallelBands() {
    BandWorkers::Shutdown();
    g_band.reset();
}

}  // namespace qn
