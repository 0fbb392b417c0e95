// Row routing: every output line is split into its ink rows, and each row goes
// to the line store and the row inside that store's block that the page's pass
// layout gives it. Rows without ink become blank-row codes ("Z"); blank rows
// at the head of an empty store are only counted, and sent as the block's lead.
#include "engine/output/RowRouting.h"

#include <array>
#include <cstring>

#include "engine/output/CommandBytes.h"
#include "engine/output/EncodedRows.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowOutput.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

constexpr int kInkCount = 4;  // planes C, M, Y, K of an output line
constexpr int kBlackPlane = 3;

// Appends `rows` blank-row codes to a store that already holds bytes.
void AppendBlankRows(LineStore* store, RowOutput* out, std::uint16_t rows) {
    std::memset(out->pFillBuf, kBlankRow, rows);
    AppendToStore(store, out->pFillBuf, rows);
}

// A blank entry: counted as lead while the store is empty, else "Z" codes.
void AddBlankEntry(LineStore* store, RowOutput* out, std::uint16_t rows) {
    if (store->pWrite == store->pStart)
        store->wLeadBlank = static_cast<std::uint16_t>(store->wLeadBlank + rows);
    else
        AppendBlankRows(store, out, rows);
}

// Brings a store's row count up to `row`, the block row the next entry takes.
// The layouts only ever move forward inside a block; a row behind the count
// would mean a broken layout and is left alone rather than rewinding it.
void FillGap(LineStore* store, RowOutput* out, int row) {
    const int gap = row - store->wLines;
    if (gap <= 0) return;
    AddBlankEntry(store, out, static_cast<std::uint16_t>(gap));
    store->wLines = static_cast<std::uint16_t>(row);
}

// The trimmed length of ink row `ink` of the current output line.
std::uint16_t RowLength(const RowOutput* out, const std::uint8_t* row, int ink) {
    if (out->pEncoded != nullptr) return out->pEncoded->Trimmed(out->nLine, ink);
    return TrimmedLength(row, out->wRowBytes);
}

// The record of ink row `ink` of the current output line (of its sub-pass in
// the classes that have them) into the store: encoded ahead, or here.
void StoreRow(LineStore* store, RowOutput* out, const std::uint8_t* row, int ink) {
    const std::uint16_t wClass = ModeClass(out->wMode);
    const bool subPasses = out->pfnRoute == RouteRowMultiPass && wClass > kClassFine;
    if (out->pEncoded != nullptr) {
        std::uint16_t size = 0;
        const std::uint8_t* record =
            out->pEncoded->Record(out->nLine, subPasses ? out->bSubPass : 0, ink, &size);
        if (out->pCopies != nullptr) {
            // The place is taken now, the bytes come with the copy.
            std::uint8_t* place = store->pWrite;
            store->pWrite += size;
            out->pCopies->Copy(store, place, record, size);
        } else {
            AppendToStore(store, record, size);
        }
    } else if (!subPasses) {
        EncodeRow(store, row, out->wRowBytes, out);
    } else {
        MaskPassPixels(out, row, out->wRowBytes, wClass);
        EncodeRow(store, out->pFillBuf, out->wRowBytes, out);
    }
}

// One ink row of the multi-pass layouts. A row without ink in a chunk that
// has ink is stored as "Z" even in an empty store for colour; black-only
// pages (blankAsLead) count it as lead instead.
void RouteInkRow(LineStore* store, RowOutput* out, const std::uint8_t* row, int ink,
                 bool blankAsLead) {
    if (out->bChunkInk == 0) {
        AddBlankEntry(store, out, 1);
        return;
    }
    if (RowLength(out, row, ink) == 0) {
        if (blankAsLead)
            AddBlankEntry(store, out, 1);
        else
            AppendToStore(store, &kBlankRow, 1);
        return;
    }
    StoreRow(store, out, row, ink);
}

const std::uint8_t* PlaneRow(const RowOutput* out, int plane) {
    return out->pRow + plane * out->wPlaneStride;
}

void NextOutputLine(RowOutput* out) {
    out->pRow += kInkCount * out->wPlaneStride;
    ++out->nLine;
}

}  // namespace

void SelectRasterMethodRow(const EngineContext* ctx, RowOutput* out) {
    const RasterMethod& row = FindRasterMethod(out->wMode, ctx->nRasterMethod);
    out->pfnRoute = row.pfnRoute;
    out->pSchedules = row.pSchedules;
    out->pFeedRows = row.pFeedRows;
    out->pStoreOrder = row.pStoreOrder;
    out->pFinalOrder = row.pFinalOrder;
    out->pStepRows = row.pStepRows;
    out->bBlockRows = row.bBlockRows;
    out->wFeedUnit = row.wFeedUnit;
    out->wSteps = row.wSteps;
    out->wScheduleCount = row.wScheduleCount;
}

void RouteRowSinglePass(EngineContext* ctx, RowOutput* out) {
    LineStore* store = &ctx->aLineStore[0];
    if (HasFourInks(out->wMode)) {
        std::uint16_t lengths[kInkCount] = {};
        bool blank = out->bChunkInk == 0;
        if (!blank) {
            blank = true;
            for (int ink = 0; ink < kInkCount; ++ink) {
                lengths[ink] = RowLength(out, PlaneRow(out, ink), ink);
                if (lengths[ink] != 0) blank = false;
            }
        }
        if (blank) {
            AddBlankEntry(store, out, kInkCount);
        } else {
            for (int ink = 0; ink < kInkCount; ++ink) {
                if (lengths[ink] == 0)
                    AppendToStore(store, &kBlankRow, 1);
                else
                    StoreRow(store, out, PlaneRow(out, ink), ink);
            }
        }
        store->wLines = static_cast<std::uint16_t>(store->wLines + kInkCount);
    } else {
        // pRow points at the K plane of the line.
        if (out->bChunkInk == 0 || RowLength(out, out->pRow, kBlackPlane) == 0)
            AddBlankEntry(store, out, 1);
        else
            StoreRow(store, out, out->pRow, kBlackPlane);
        store->wLines = static_cast<std::uint16_t>(store->wLines + 1);
    }
    NextOutputLine(out);
}

void RouteRowMultiPass(EngineContext* ctx, RowOutput* out) {
    const unsigned step = ctx->nBlockStep;
    const unsigned schedules = out->wScheduleCount;
    const unsigned stores = out->wSteps;
    const ScheduleEntry& entry = out->pSchedules[step % schedules][ctx->wBlockRows];
    const unsigned base = schedules * (step / schedules);
    LineStore* colorStore = &ctx->aLineStore[(entry.nColorStore + base) % stores];
    LineStore* blackStore = &ctx->aLineStore[(entry.nBlackStore + base) % stores];

    if (HasFourInks(out->wMode)) {
        FillGap(colorStore, out, kInkCount * entry.nColorRow);
        FillGap(blackStore, out, kInkCount * entry.nBlackRow + kBlackPlane);
        for (int ink = 0; ink < kBlackPlane; ++ink)
            RouteInkRow(colorStore, out, PlaneRow(out, ink), ink, false);
        RouteInkRow(blackStore, out, PlaneRow(out, kBlackPlane), kBlackPlane, false);
        colorStore->wLines = static_cast<std::uint16_t>(colorStore->wLines + kBlackPlane);
        blackStore->wLines = static_cast<std::uint16_t>(blackStore->wLines + 1);
    } else {
        FillGap(blackStore, out, entry.nBlackRow);
        RouteInkRow(blackStore, out, out->pRow, kBlackPlane, true);
        blackStore->wLines = static_cast<std::uint16_t>(blackStore->wLines + 1);
    }

    // Classes 0x600 and 0x700 print every output line in 2 or 5 sub-passes.
    const std::uint16_t wClass = ModeClass(out->wMode);
    if (wClass == kClassPhoto)
        out->bSubPass = static_cast<std::uint8_t>((out->bSubPass + 1) % 2);
    else if (wClass == kClassHighest)
        out->bSubPass = static_cast<std::uint8_t>((out->bSubPass + 1) % 5);
    if (out->bSubPass == 0) NextOutputLine(out);
}

int SubPassesPerLine(std::uint16_t wMode, RowRouter route) {
    if (route != RouteRowMultiPass) return 1;
    const std::uint16_t wClass = ModeClass(wMode);
    return wClass == kClassPhoto ? 2 : wClass == kClassHighest ? 5 : 1;
}

void MaskSubPass(std::uint8_t* fill, const std::uint8_t* row, std::uint16_t len,
                 std::uint16_t wClass, bool twoBits, unsigned pass) {
    // Each 0x700 sequence repeats every 5 bytes and selects every fifth pixel;
    // the five sub-passes together select each pixel exactly once.
    static constexpr std::uint8_t kFifthPixel1[5] = {0x84, 0x21, 0x08, 0x42, 0x10};
    static constexpr std::uint8_t kFifthPixel2[5] = {0xC0, 0x30, 0x0C, 0x03, 0x00};
    if (wClass == kClassPhoto) {
        const std::uint8_t mask =
            twoBits ? (pass % 2 == 0 ? 0xCC : 0x33) : (pass % 2 == 0 ? 0xAA : 0x55);
        for (std::size_t i = 0; i < len; ++i) fill[i] = static_cast<std::uint8_t>(row[i] & mask);
    } else if (wClass == kClassHighest) {
        const std::uint8_t* masks = twoBits ? kFifthPixel2 : kFifthPixel1;
        const unsigned start = twoBits ? (2 * (pass % 5)) % 5 : pass % 5;
        // The masks of 40 bytes (eight periods) laid out once, so that the
        // row is masked in whole blocks without a division per byte.
        constexpr std::size_t kBlock = 40;
        std::array<std::uint8_t, kBlock> pattern{};
        for (std::size_t k = 0; k < kBlock; ++k) pattern[k] = masks[(start + k) % 5];
        std::size_t i = 0;
        for (; i + kBlock <= len; i += kBlock)
            for (std::size_t k = 0; k < kBlock; ++k)
                fill[i + k] = static_cast<std::uint8_t>(row[i + k] & pattern[k]);
        for (std::size_t k = 0; i < len; ++i, ++k)
            fill[i] = static_cast<std::uint8_t>(row[i] & pattern[k]);
    }
}

void MaskPassPixels(RowOutput* out, const std::uint8_t* row, std::uint16_t len,
                    std::uint16_t wClass) {
    MaskSubPass(out->pFillBuf, row, len, wClass, HasTwoBitDots(out->wMode), out->bSubPass);
}

}  // namespace qn
