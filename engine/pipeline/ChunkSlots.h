// The workers' second job in a band: the chunks the kernel has finished, on
// their way to the printer. Each chunk in flight has a slot: its own halftone
// output area, the dot levels the kernel left there for packing (LevelRows),
// and its encoded rows. The workers pack the levels into bytes and encode the
// rows, a few output lines a piece; then, while the pipeline's thread routes
// the chunk, they copy the encoded records into the places the router took
// for them in the line stores (StoreCopies). A store's block goes out only
// once every copy into it is in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "engine/halftone/FastPass.h"
#include "engine/output/EncodedRows.h"
#include "engine/setup/LineStore.h"

namespace qn {

struct EngineContext;
class BandWorkers;

// Chunks in flight: being halftoned, encoded, written.
inline constexpr int kChunkSlots = 3;

// One chunk in flight.
struct ChunkSlot {
    std::unique_ptr<std::uint8_t[]> area;  // its halftone output area
    std::unique_ptr<Lanes[]> levels;       // dot levels of the lines packed by the workers
    std::vector<std::uint8_t> deferred;    // per output line: its levels wait to be packed
    std::vector<std::uint8_t> forward;     // its scan direction
    std::vector<std::uint8_t> packed;      // what packing it gave the kernel's result
    EncodedRows rows;
    int nLines = 0;                // source lines of the chunk
    int nKernelResult = 0;         // what the kernel call returned
    std::atomic<int> encoding{0};  // pieces of its packing and encoding not yet done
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

class ChunkSlots final : public LevelRows, public StoreCopies {
  public:
    // Room for chunks of `outputLines` output lines of `columns` output
    // columns, encoded for `geometry`, with `workers` workers; false when the
    // memory cannot be had. `helper` is the pipeline thread's index.
    bool Reserve(int workers, const EncodedRows::Geometry& geometry, int outputLines, int columns,
                 BandWorkers* pool, int helper);
    // Packing and encoding for chunks of the mode's output geometry; the
    // stores copied into are those of ctx.
    void StartBand(const EngineContext* ctx, const OutputGeometry& geometry);

    ChunkSlot& Slot(int slot) { return slots_[static_cast<std::size_t>(slot)]; }

    // The slot the kernel writes now (its LevelRows), and the slot whose
    // chunk is being routed (its StoreCopies), or -1.
    void SetCurrent(int slot) { current_ = slot; }
    void SetEmitting(int slot) { emitting_ = slot; }

    // What the kernel call of the slot's chunk returns when it packs its own
    // bytes.
    int ChunkResult(const ChunkSlot& slot) const;

    // Hands the packing and encoding of the slot's first outputLines lines to
    // the workers.
    void PostEncoding(int slot, int outputLines);
    // Hands the copies the slot's routing has left so far to the workers.
    void PostCopies(int slot);
    // Waits (doing pieces meanwhile) until the slot is encoded, and until its
    // records are copied (they are rewritten by the slot's next chunk).
    void WaitEncoded(ChunkSlot& slot);
    void WaitCopied(ChunkSlot& slot);

    // Does one piece of packing, encoding or copying on thread `worker`;
    // false when there is none waiting.
    bool RunPiece(int worker);

    Lanes* Row(int line) override;
    void Deferred(int line, bool forward) override;
    void Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
              std::uint16_t n) override;
    void Settle(const LineStore* store) override;

  private:
    // A piece of work: output lines [first, last) of a slot's chunk to pack
    // and encode, or its copies [first, last) into the stores.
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
    const EngineContext* ctx_ = nullptr;
    const OutputGeometry* geometry_ = nullptr;
    std::array<ChunkSlot, kChunkSlots> slots_;
    int current_ = 0;
    int emitting_ = -1;
    int columns_ = 0;      // output columns of the band's kernel calls
    int outputLines_ = 0;  // output lines a chunk holds at most
    std::size_t levelCapacity_ = 0;
    std::array<std::atomic<int>, kMaxLineStores> storeCopies_{};  // copies into each store pending
    std::mutex pieceMutex_;
    std::vector<Piece> pieces_;  // a ring of pieces waiting for a worker
    std::size_t pieceHead_ = 0;
    std::size_t pieceCount_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> scratch_;  // one encoding scratch per thread
};

}  // namespace qn
