// The chunks of a band in flight: encoding and store copies done by the
// workers, a few lines or records a piece.
#include "engine/pipeline/ChunkSlots.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/pipeline/BandWorkers.h"
#include "engine/setup/BandBuffers.h"
#include "engine/setup/EngineContext.h"

namespace qn {

namespace {

constexpr int kLinesPerPiece = 2;    // output lines of one piece of encoding
constexpr int kCopiesPerPiece = 32;  // records of one piece of copying

}  // namespace

bool ChunkSlots::Reserve(int workers, const EncodedRows::Geometry& geometry, int outputLines,
                         BandWorkers* pool, int helper) {
    pool_ = pool;
    helper_ = helper;
    const auto threads = static_cast<std::size_t>(workers) + 1;  // the pipeline thread too
    if (scratch_.size() < threads) {
        scratch_.clear();
        for (std::size_t i = 0; i < threads; ++i) {
            scratch_.emplace_back(new (std::nothrow) std::uint8_t[EncodedRows::kScratchBytes]);
            if (!scratch_.back()) {
                scratch_.clear();
                return false;
            }
        }
    }
    for (ChunkSlot& s : slots_) {
        if (!s.area) s.area.reset(new (std::nothrow) std::uint8_t[kBandLineSize]);
        if (!s.area || !s.rows.Reserve(geometry, outputLines)) return false;
        std::memset(s.area.get(), 0, kBandLineSize);
        s.copies.clear();
        s.copies.reserve(static_cast<std::size_t>(outputLines) *
                         static_cast<std::size_t>(geometry.nSubPasses) * 4);
        s.posted = 0;
    }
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

void ChunkSlots::StartBand(const EngineContext* ctx) {
    ctx_ = ctx;
    emitting_ = -1;
    piecesDone_.store(0, std::memory_order_relaxed);
    ownPieces_ = 0;
}

bool ChunkSlots::OwnShareLarge() const {
    return ownPieces_ * kOwnShareLimit > piecesDone_.load(std::memory_order_relaxed);
}

void ChunkSlots::Push(const Piece& piece) {
    std::lock_guard<std::mutex> lock(pieceMutex_);
    pieces_[(pieceHead_ + pieceCount_) % pieces_.size()] = piece;
    ++pieceCount_;
}

bool ChunkSlots::Pop(Piece* piece) {
    std::lock_guard<std::mutex> lock(pieceMutex_);
    if (pieceCount_ == 0) return false;
    *piece = pieces_[pieceHead_];
    pieceHead_ = (pieceHead_ + 1) % pieces_.size();
    --pieceCount_;
    return true;
}

void ChunkSlots::PostEncoding(int slot, int outputLines) {
    const int pieces = (outputLines + kLinesPerPiece - 1) / kLinesPerPiece;
    Slot(slot).encoding.store(pieces, std::memory_order_release);
    for (int p = 0; p < pieces; ++p) {
        const int first = p * kLinesPerPiece;
        Push(EncodePiece{slot, first, std::min(outputLines, first + kLinesPerPiece)});
    }
    pool_->Notify(pieces);
}

void ChunkSlots::PostCopies(int slot) {
    ChunkSlot& s = Slot(slot);
    const std::size_t left = s.copies.size() - s.posted;
    if (left == 0) return;
    const auto pieces = static_cast<int>((left + kCopiesPerPiece - 1) / kCopiesPerPiece);
    s.copying.fetch_add(pieces, std::memory_order_acq_rel);
    for (int p = 0; p < pieces; ++p) {
        const std::size_t first = s.posted + static_cast<std::size_t>(p) * kCopiesPerPiece;
        Push(CopyPiece{slot, first, std::min(s.copies.size(), first + kCopiesPerPiece)});
    }
    s.posted = s.copies.size();
    pool_->Notify(pieces);
}

bool ChunkSlots::RunPiece(int worker) {
    Piece piece;
    if (!Pop(&piece)) return false;
    piecesDone_.fetch_add(1, std::memory_order_relaxed);
    if (worker == helper_) ++ownPieces_;  // only the pipeline's thread runs as helper_
    if (const auto* copy = std::get_if<CopyPiece>(&piece))
        DoCopies(*copy);
    else
        Encode(std::get<EncodePiece>(piece), worker);
    return true;
}

void ChunkSlots::Encode(const EncodePiece& piece, int worker) {
    ChunkSlot& s = Slot(piece.slot);
    s.rows.Encode(s.area.get(), piece.first, piece.last,
                  scratch_[static_cast<std::size_t>(worker)].get());
    if (s.encoding.fetch_sub(1, std::memory_order_acq_rel) == 1) s.encoding.notify_all();
}

std::uint8_t ChunkSlots::StoreIndex(const LineStore* store) const {
    return static_cast<std::uint8_t>(store - ctx_->aLineStore.data());
}

void ChunkSlots::Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
                      std::uint16_t n) {
    const std::uint8_t index = StoreIndex(store);
    Slot(emitting_).copies.push_back({dst, src, n, index});
    storeCopies_[index].fetch_add(1, std::memory_order_relaxed);
}

void ChunkSlots::DoCopies(const CopyPiece& piece) {
    ChunkSlot& s = Slot(piece.slot);
    for (std::size_t i = piece.first; i < piece.last; ++i) {
        const ChunkSlot::RecordCopy& c = s.copies[i];
        if (c.n == 0) continue;  // made by Settle already
        std::memcpy(c.dst, c.src, c.n);
        std::atomic<int>& pending = storeCopies_[c.store];
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.notify_all();
    }
    if (s.copying.fetch_sub(1, std::memory_order_acq_rel) == 1) s.copying.notify_all();
}

// A store's block is about to be written: every copy into it must be in.
void ChunkSlots::Settle(const LineStore* store) {
    const std::uint8_t index = StoreIndex(store);
    std::atomic<int>& pending = storeCopies_[index];
    if (pending.load(std::memory_order_acquire) == 0) return;
    // The store's last rows have mostly just been routed: their copies are
    // made here, the other stores' go to the workers as before.
    if (emitting_ >= 0) {
        ChunkSlot& s = Slot(emitting_);
        for (std::size_t i = s.posted; i < s.copies.size(); ++i) {
            ChunkSlot::RecordCopy& c = s.copies[i];
            if (c.store != index || c.n == 0) continue;
            std::memcpy(c.dst, c.src, c.n);
            c.n = 0;
            pending.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    int left = pending.load(std::memory_order_acquire);
    while (left != 0) {
        if (!RunPiece(helper_)) pending.wait(left, std::memory_order_acquire);
        left = pending.load(std::memory_order_acquire);
    }
}

void ChunkSlots::WaitCopied(ChunkSlot& slot) {
    int left = slot.copying.load(std::memory_order_acquire);
    while (left != 0) {
        if (!RunPiece(helper_)) slot.copying.wait(left, std::memory_order_acquire);
        left = slot.copying.load(std::memory_order_acquire);
    }
    slot.copies.clear();
    slot.posted = 0;
}

void ChunkSlots::WaitEncoded(ChunkSlot& slot) {
    int left = slot.encoding.load(std::memory_order_acquire);
    while (left != 0) {
        // Do a piece here rather than wait idle.
        if (!RunPiece(helper_)) slot.encoding.wait(left, std::memory_order_acquire);
        left = slot.encoding.load(std::memory_order_acquire);
    }
}

}  // namespace qn
