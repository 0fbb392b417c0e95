// The ink rows of one chunk's output lines, encoded before they are routed.
// Which store a row goes to, and whether it goes as a row record or as a
// blank-row code, depends on the layout's progress and is left to the routers;
// what a row's record holds depends on the row alone. So the band pipeline
// has the records of a chunk made on other threads while the next chunk is
// halftoned, and the routers then take each record from here instead of
// encoding it themselves: the same bytes in the same order.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/output/RowOutput.h"
#include "engine/setup/BandBuffers.h"

namespace qn {

struct LineStore;

// Copies of encoded records into the line stores, left to the band
// pipeline's workers: the router reserves each record's place in its store
// at once (so that the store's layout and size are as always) and leaves the
// copy of its bytes here. Before a store's bytes are read (its block
// written), Settle waits until every copy into it is done.
class StoreCopies {
  public:
    virtual ~StoreCopies() = default;
    virtual void Copy(const LineStore* store, std::uint8_t* dst, const std::uint8_t* src,
                      std::uint16_t n) = 0;
    virtual void Settle(const LineStore* store) = 0;
};

class EncodedRows {
  public:
    // What the records are made for.
    struct Geometry {
        std::uint16_t wMode;        // print-mode code
        bool bMirror;               // mirror printing
        std::uint16_t wRowBytes;    // bytes of one ink row
        std::int32_t nPlaneStride;  // bytes of one plane of an output line
        int nSubPasses;             // records per row: 1, or the sub-passes of the layout
    };

    // Scratch of one encoding thread: a masked row, a mirrored row and a
    // record in the making (as large as the band work area the routers use).
    static constexpr std::size_t kScratchBytes = 2 * kMaxRowBytes + kBandWorkSize;

    // Room for `lines` output lines of `geometry`; false when the memory
    // cannot be had.
    bool Reserve(const Geometry& geometry, int lines);

    // Encodes output lines [first, last) of the area at `lines` (four planes a
    // line): every ink row's trimmed length, and the record of every row with
    // ink (for each sub-pass, masked, in the classes that have sub-passes).
    // `scratch` holds kScratchBytes bytes. Lines may be encoded by several
    // threads at once, each its own lines with its own scratch.
    void Encode(const std::uint8_t* area, int first, int last, std::uint8_t* scratch);

    // The trimmed length of ink `ink` (plane order C, M, Y, K) of output line
    // `line`, and the record of its sub-pass `pass` (size in *size).
    std::uint16_t Trimmed(int line, int ink) const;
    const std::uint8_t* Record(int line, int pass, int ink, std::uint16_t* size) const;

  private:
    std::size_t Slot(int line, int pass, int ink) const;

    Geometry g_{};
    std::size_t slotBytes_ = 0;
    std::size_t slots_ = 0;
    std::unique_ptr<std::uint8_t[]> records_;
    std::unique_ptr<std::uint16_t[]> sizes_;
    std::unique_ptr<std::uint16_t[]> trimmed_;
    std::size_t capacity_ = 0;  // bytes of records_
    std::size_t slotCapacity_ = 0;
    int lines_ = 0;
};

}  // namespace qn
