// The workers' second job in a band: the chunks the kernel has finished, on
// their way to the printer. Each chunk in flight has a slot: its own halftone
// output area and its encoded rows. The workers encode the rows, a few output
// lines a piece; then, while the pipeline's thread routes the chunk, they copy
// the encoded records into the places the router took for them in the line
// stores (StoreCopies). A store's block goes out only once every copy into it
// is in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "engine/output/EncodedRows.h"
#include "engine/setup/LineStore.h"

namespace qn {

struct EngineContext;
class BandWorkers;

// Chunks in flight: being halftoned, encoded, written.
inline constexpr int kChunkSlots = 3;
// A band whose pipeline thread did more than one in this many of its pieces
// of encoding and copying was short of workers: one waits at times anyway.
inline constexpr int kOwnShareLimit = 8;

// One chunk in flight.
struct ChunkSlot {
    std::unique_ptr<std::uint8_t[]> area;  // its halftone output area
    EncodedRows rows;
    int nLines = 0;                // source lines of the chunk
    int nKernelResult = 0;         // what the kernel call returned
    std::atomic<int> encoding{0};  // pieces of its encoding not yet done
    struct RecordCopy {            // a record's bytes on their way into a line store
        std::uint8_t* dst;
        const std::uint8_t* src;
        std::uint16_t n;     // 0 once made
        std::uint8_t store;  // index of the store in aLineStore
    };
    std::vector<RecordCopy> copies;  // its records on their way into the stores
    std::size_t posted = 0;          // copies handed to the workers
    std::atomic<int> copying{0};     // copy pieces not yet done
};

class ChunkSlots final : public StoreCopies {
  public:
    // Room for chunks of `outputLines` output lines, encoded for `geometry`,
    // with `workers` workers; false when the memory cannot be had. `helper`
    // is the pipeline thread's index.
    bool Reserve(int workers, const EncodedRows::Geometry& geometry, int outputLines,
                 BandWorkers* pool, int helper);
    // The stores copied into are those of ctx.
    void StartBand(const EngineContext* ctx);

    ChunkSlot& Slot(int slot) { return slots_[static_cast<std::size_t>(slot)]; }

    // The slot whose chunk is being routed (its StoreCopies), or -1.
    void SetEmitting(int slot) { emitting_ = slot; }

    // Hands the encoding of the slot's first outputLines lines to the
    // workers.
    void PostEncoding(int slot, int outputLines);
    // Hands the copies the slot's routing has left so far to the workers.
    void PostCopies(int slot);
    // Waits (doing pieces meanwhile) until the slot is encoded, and until its
    // records are copied (they are rewritten by the slot's next chunk).
    void WaitEncoded(ChunkSlot& slot);
    void WaitCopied(ChunkSlot& slot);

    // Does one piece of encoding or copying on thread `worker`; false when
    // there is none waiting.
    bool RunPiece(int worker);
    // The pipeline's thread did more than a kOwnShareLimit-th of the band's
    // pieces itself (read once the band is done): the workers fell behind.
    bool OwnShareLarge() const;

    void Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
              std::uint16_t n) override;
    void Settle(const LineStore* store) override;

  private:
    // A piece of work: output lines [first, last) of a slot's chunk to
    // encode, or its copies [first, last) into the stores.
    struct EncodePiece {
        int slot;
        int first;
        int last;
    };
    struct CopyPiece {
        int slot;
        std::size_t first;
        std::size_t last;
    };
    using Piece = std::variant<EncodePiece, CopyPiece>;

    void Push(const Piece& piece);
    bool Pop(Piece* piece);
    void Encode(const EncodePiece& piece, int worker);
    void DoCopies(const CopyPiece& piece);
    std::uint8_t StoreIndex(const LineStore* store) const;

    BandWorkers* pool_ = nullptr;
    int helper_ = 0;
    std::atomic<int> piecesDone_{0};  // pieces of the band done, by any thread
    int ownPieces_ = 0;               // of them, by the pipeline's thread
    const EngineContext* ctx_ = nullptr;
    std::array<ChunkSlot, kChunkSlots> slots_;
    int emitting_ = -1;
    std::array<std::atomic<int>, kMaxLineStores> storeCopies_{};  // copies into each store pending
    std::mutex pieceMutex_;
    std::vector<Piece> pieces_;  // a ring of pieces waiting for a worker
    std::size_t pieceHead_ = 0;
    std::size_t pieceCount_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> scratch_;  // one encoding scratch per thread
};

}  // namespace qn
