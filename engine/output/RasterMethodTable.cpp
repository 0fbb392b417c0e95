// The pass layouts of the printer. Each row says, for one print-mode class and
// raster method, how many blocks are in flight (one line store each), how far
// the paper moves before each block, in which order the stores go out, and
// where every routed ink row lands.
//
// The schedules are periodic: entry j of a schedule takes pair j mod N of its
// colour and black lists (N = the row's steps), its row advanced by
// (j div N) x the row step. They are written below in that compact form and
// expanded into the 4-byte entries at compile time.
#include "engine/output/RasterMethodTable.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/output/RowRouting.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/LineStore.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {

namespace {

// ---------------------------------------------------------------------------
// Compile-time expansion of the periodic schedules.

struct StoreRow {
    std::uint8_t nStore;
    std::uint8_t nRow;
};

template <std::size_t N>
struct PairList {
    std::array<StoreRow, N> aPairs{};
    std::size_t nCount = 0;
};

// The parsing steps are constexpr, not consteval: they only ever run inside
// the consteval PeriodicSchedule, so a malformed schedule still fails the
// build, and Clang 14 would take each nested consteval call for an immediate
// invocation of its own and refuse the reference argument.
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr unsigned ParseNumber(std::string_view text, std::size_t& i) {
    if (i >= text.size() || !IsDigit(text[i])) throw "schedule: number expected";
    unsigned value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > 255) throw "schedule: value does not fit a byte";
        ++i;
    }
    return value;
}

// Reads "store/row store/row ..." (at most N pairs).
template <std::size_t N>
constexpr PairList<N> ParsePairs(std::string_view text) {
    PairList<N> list;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        if (list.nCount == N) throw "schedule: more pairs than stores";
        const unsigned store = ParseNumber(text, i);
        if (i >= text.size() || text[i] != '/') throw "schedule: '/' expected";
        ++i;
        const unsigned row = ParseNumber(text, i);
        if (store >= N) throw "schedule: store offset out of range";
        list.aPairs[list.nCount++] = {static_cast<std::uint8_t>(store),
                                      static_cast<std::uint8_t>(row)};
    }
    return list;
}

// Expands a schedule of `Rows` entries for a layout of N stores. A schedule
// shorter than N lists only the pairs it uses.
template <std::size_t N, std::size_t Rows>
consteval std::array<ScheduleEntry, Rows> PeriodicSchedule(std::string_view color,
                                                           std::string_view black,
                                                           unsigned rowStep) {
    const PairList<N> colorPairs = ParsePairs<N>(color);
    const PairList<N> blackPairs = ParsePairs<N>(black);
    constexpr std::size_t kListed = Rows < N ? Rows : N;
    if (colorPairs.nCount != kListed || blackPairs.nCount != kListed)
        throw "schedule: pair count does not match the layout";
    std::array<ScheduleEntry, Rows> entries{};
    for (std::size_t j = 0; j < Rows; ++j) {
        const StoreRow c = colorPairs.aPairs[j % N];
        const StoreRow k = blackPairs.aPairs[j % N];
        const std::size_t advance = (j / N) * rowStep;
        if (c.nRow + advance > 255 || k.nRow + advance > 255) throw "schedule: row out of range";
        entries[j] = {c.nStore, static_cast<std::uint8_t>(c.nRow + advance), k.nStore,
                      static_cast<std::uint8_t>(k.nRow + advance)};
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Per-step lists. In every row the feed of a step, in rows, equals the rows
// routed in it, so one list serves as both.

// Every step alike: `Rows` rows routed, then a feed of as many rows.
template <std::size_t N, std::uint16_t Rows>
constexpr std::array<std::uint16_t, N> kEveryStep = [] {
    std::array<std::uint16_t, N> a{};
    a.fill(Rows);
    return a;
}();

// One long first step, then single-row steps (envelope layouts).
template <std::size_t N, std::uint16_t First>
constexpr std::array<std::uint16_t, N> kLongFirstStep = [] {
    std::array<std::uint16_t, N> a{};
    a.fill(1);
    a[0] = First;
    return a;
}();

// Store order 1, 2, ..., N - 1, 0.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> kNextStoreFirst = [] {
    std::array<std::uint8_t, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<std::uint8_t>((i + 1) % N);
    return a;
}();

// Offsets 0, 1, ..., N - 1.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> kAscending = [] {
    std::array<std::uint8_t, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<std::uint8_t>(i);
    return a;
}();

// ---------------------------------------------------------------------------
// Schedules, row by row: colour pairs, black pairs, row step.

// Row 2: 0x200, method 0.
constexpr auto kRow2Schedule0 = PeriodicSchedule<2, 93>("0/0 1/47", "1/46 0/0", 1);
// Row 3: 0x300, method 0.
constexpr auto kRow3Schedule0 =
    PeriodicSchedule<4, 93>("3/23 0/0 1/70 2/47", "1/69 2/46 3/23 0/0", 1);
// Row 4: 0x500, method 0.
constexpr auto kRow4Schedule0 = PeriodicSchedule<8, 93>(
    "1/81 6/23 3/58 0/0 5/35 2/70 7/12 4/47", "5/34 2/69 7/11 4/46 1/81 6/23 3/58 0/0", 1);
// Row 5: 0x600, method 0.
constexpr auto kRow5Schedule0 = PeriodicSchedule<16, 93>(
    "13/17 2/81 7/52 12/23 1/87 6/58 11/29 0/0 5/64 10/35 15/6 4/70 9/41 14/12 3/76 8/47",
    "5/63 10/34 15/5 4/69 9/40 14/11 3/75 8/46 13/17 2/81 7/52 12/23 1/87 6/58 11/29 0/0", 1);
// Row 6: 0x700, method 0.
constexpr auto kRow6Schedule0 = PeriodicSchedule<40, 93>(
    "17/53 14/60 11/67 8/74 5/81 2/88 39/2 36/9 33/16 30/23 27/30 24/37 21/44 18/51 15/58 "
    "12/65 9/72 6/79 3/86 0/0 37/7 34/14 31/21 28/28 25/35 22/42 19/49 16/56 13/63 10/70 "
    "7/77 4/84 1/91 38/5 35/12 32/19 29/26 26/33 23/40 20/47",
    "37/6 34/13 31/20 28/27 25/34 22/41 19/48 16/55 13/62 10/69 7/76 4/83 1/90 38/4 35/11 "
    "32/18 29/25 26/32 23/39 20/46 17/53 14/60 11/67 8/74 5/81 2/88 39/2 36/9 33/16 30/23 "
    "27/30 24/37 21/44 18/51 15/58 12/65 9/72 6/79 3/86 0/0",
    1);
// Row 7: 0x200, method 1.
constexpr auto kRow7Schedule0 = PeriodicSchedule<2, 45>("0/0 1/23", "1/22 0/0", 1);
// Row 8: 0x300, method 1.
constexpr auto kRow8Schedule0 =
    PeriodicSchedule<4, 45>("3/11 0/0 1/34 2/23", "1/33 2/22 3/11 0/0", 1);
// Row 9: 0x500, method 1.
constexpr auto kRow9Schedule0 = PeriodicSchedule<8, 45>("1/39 6/11 3/28 0/0 5/17 2/34 7/6 4/23",
                                                        "5/16 2/33 7/5 4/22 1/39 6/11 3/28 0/0", 1);
// Row 10: 0x600, method 1.
constexpr auto kRow10Schedule0 = PeriodicSchedule<16, 45>(
    "13/8 2/39 7/25 12/11 1/42 6/28 11/14 0/0 5/31 10/17 15/3 4/34 9/20 14/6 3/37 8/23",
    "5/30 10/16 15/2 4/33 9/19 14/5 3/36 8/22 13/8 2/39 7/25 12/11 1/42 6/28 11/14 0/0", 1);
// Row 11: 0x700, method 1.
constexpr auto kRow11Schedule0 = PeriodicSchedule<40, 43>(
    "7/35 34/6 21/20 8/34 35/5 22/19 9/33 36/4 23/18 10/32 37/3 24/17 11/31 38/2 25/16 "
    "12/30 39/1 26/15 13/29 0/0 27/14 14/28 1/42 28/13 15/27 2/41 29/12 16/26 3/40 30/11 "
    "17/25 4/39 31/10 18/24 5/38 32/9 19/23 6/37 33/8 20/22",
    "27/13 14/27 1/41 28/12 15/26 2/40 29/11 16/25 3/39 30/10 17/24 4/38 31/9 18/23 5/37 "
    "32/8 19/22 6/36 33/7 20/21 7/35 34/6 21/20 8/34 35/5 22/19 9/33 36/4 23/18 10/32 "
    "37/3 24/17 11/31 38/2 25/16 12/30 39/1 26/15 13/29 0/0",
    1);
// Row 13: 0x200, method 16.
constexpr auto kRow13Schedule0 = PeriodicSchedule<2, 187>("0/0 1/1", "1/0 0/0", 1);
constexpr auto kRow13Schedule1 = PeriodicSchedule<2, 1>("1/0", "0/93", 1);
// Row 14: 0x300, method 16.
constexpr auto kRow14Schedule0 = PeriodicSchedule<4, 373>("3/0 0/0 1/1 2/1", "1/0 2/0 3/0 0/0", 1);
constexpr auto kRow14Schedule1 = PeriodicSchedule<4, 1>("0/93", "2/93", 1);
constexpr auto kRow14Schedule2 = PeriodicSchedule<4, 1>("1/0", "3/93", 1);
constexpr auto kRow14Schedule3 = PeriodicSchedule<4, 1>("2/0", "0/93", 1);
// Row 15: 0x500, method 16.
constexpr auto kRow15Schedule0 = PeriodicSchedule<8, 745>("5/0 6/0 7/0 0/0 1/1 2/1 3/1 4/1",
                                                          "1/0 2/0 3/0 4/0 5/0 6/0 7/0 0/0", 1);
constexpr auto kRow15Schedule1 = PeriodicSchedule<8, 1>("6/93", "2/93", 1);
constexpr auto kRow15Schedule2 = PeriodicSchedule<8, 1>("7/93", "3/93", 1);
constexpr auto kRow15Schedule3 = PeriodicSchedule<8, 1>("0/93", "4/93", 1);
constexpr auto kRow15Schedule4 = PeriodicSchedule<8, 1>("1/0", "5/93", 1);
constexpr auto kRow15Schedule5 = PeriodicSchedule<8, 1>("2/0", "6/93", 1);
constexpr auto kRow15Schedule6 = PeriodicSchedule<8, 1>("3/0", "7/93", 1);
constexpr auto kRow15Schedule7 = PeriodicSchedule<8, 1>("4/0", "0/93", 1);
// Row 16: 0x310 (transparencies), method 4.
constexpr auto kRow16Schedule0 = PeriodicSchedule<8, 47>(
    "1/82 4/47 7/12 2/71 5/36 0/1 3/60 6/25", "3/58 6/23 1/82 4/47 7/12 2/71 5/36 0/1", 2);
constexpr auto kRow16Schedule1 = PeriodicSchedule<8, 47>(
    "6/35 1/0 4/59 7/24 2/83 5/48 0/13 3/72", "0/11 3/70 6/35 1/0 4/59 7/24 2/83 5/48", 2);
// Row 17: 0x510 (transparencies), method 4.
constexpr auto kRow17Schedule0 = PeriodicSchedule<16, 47>(
    "3/76 10/35 1/88 8/47 15/6 6/59 13/18 4/71 11/30 2/83 9/42 0/1 7/54 14/13 5/66 12/25",
    "7/52 14/11 5/64 12/23 3/76 10/35 1/88 8/47 15/6 6/59 13/18 4/71 11/30 2/83 9/42 0/1", 2);
constexpr auto kRow17Schedule1 = PeriodicSchedule<16, 47>(
    "12/29 3/82 10/41 1/0 8/53 15/12 6/65 13/24 4/77 11/36 2/89 9/48 0/7 7/60 14/19 5/72",
    "0/5 7/58 14/17 5/70 12/29 3/82 10/41 1/0 8/53 15/12 6/65 13/24 4/77 11/36 2/89 9/48", 2);

using ScheduleList = const ScheduleEntry* const[];
constexpr ScheduleList kRow2Schedules = {kRow2Schedule0.data()};
constexpr ScheduleList kRow3Schedules = {kRow3Schedule0.data()};
constexpr ScheduleList kRow4Schedules = {kRow4Schedule0.data()};
constexpr ScheduleList kRow5Schedules = {kRow5Schedule0.data()};
constexpr ScheduleList kRow6Schedules = {kRow6Schedule0.data()};
constexpr ScheduleList kRow7Schedules = {kRow7Schedule0.data()};
constexpr ScheduleList kRow8Schedules = {kRow8Schedule0.data()};
constexpr ScheduleList kRow9Schedules = {kRow9Schedule0.data()};
constexpr ScheduleList kRow10Schedules = {kRow10Schedule0.data()};
constexpr ScheduleList kRow11Schedules = {kRow11Schedule0.data()};
constexpr ScheduleList kRow13Schedules = {kRow13Schedule0.data(), kRow13Schedule1.data()};
constexpr ScheduleList kRow14Schedules = {kRow14Schedule0.data(), kRow14Schedule1.data(),
                                          kRow14Schedule2.data(), kRow14Schedule3.data()};
constexpr ScheduleList kRow15Schedules = {
    kRow15Schedule0.data(), kRow15Schedule1.data(), kRow15Schedule2.data(), kRow15Schedule3.data(),
    kRow15Schedule4.data(), kRow15Schedule5.data(), kRow15Schedule6.data(), kRow15Schedule7.data()};
constexpr ScheduleList kRow16Schedules = {kRow16Schedule0.data(), kRow16Schedule1.data()};
constexpr ScheduleList kRow17Schedules = {kRow17Schedule0.data(), kRow17Schedule1.data()};

// ---------------------------------------------------------------------------
// Row builders.

enum class Router { kSingle, kMulti };

// The per-step lists of a row: feed and rows per step (one list, see above),
// store order, page-end store offsets (null for rows without them).
struct StepLists {
    const std::uint16_t* pSteps;
    const std::uint8_t* pStoreOrder;
    const std::uint8_t* pFinalOrder;
    bool bFinalOrder;  // pFinalOrder is set
};

template <std::size_t N, std::uint16_t Rows>
constexpr StepLists kInterleavedSteps = {kEveryStep<N, Rows>.data(), kNextStoreFirst<N>.data(),
                                         nullptr, false};

template <std::size_t N, std::uint16_t First>
constexpr StepLists kEnvelopeSteps = {kLongFirstStep<N, First>.data(), kNextStoreFirst<N>.data(),
                                      kAscending<N>.data(), true};

constexpr std::array<std::uint16_t, 1> kSingleStep = {94};
constexpr std::array<std::uint8_t, 1> kSingleStore = {0};
constexpr StepLists kDraftSteps = {kSingleStep.data(), kSingleStore.data(), nullptr, false};
constexpr StepLists kDraftEnvelopeSteps = {kSingleStep.data(), kSingleStore.data(),
                                           kSingleStore.data(), true};

constexpr bool IsPermutation(const std::uint8_t* order, std::uint16_t n) {
    std::array<bool, kMaxLineStores> seen{};
    for (std::uint16_t i = 0; i < n; ++i) {
        if (order[i] >= n || seen[order[i]]) return false;
        seen[order[i]] = true;
    }
    return true;
}

// Structural checks that a slipped column or list would break; a row that
// fails one does not compile.
constexpr void CheckRow(std::uint8_t bMethod, Router router, std::uint16_t wSteps,
                        std::uint8_t bBlockRows, std::uint16_t wScheduleCount,
                        const StepLists& steps) {
    if (wSteps < 1 || wSteps > kMaxLineStores) throw "raster-method row: bad step count";
    // The line stores are sized for blocks of at most kMaxBlockRows rows per ink.
    if (bBlockRows < 1 || bBlockRows > kMaxBlockRows) throw "raster-method row: bad block rows";
    // Only the interleaved layouts have schedules, and their steps cycle
    // through the schedules.
    if ((router == Router::kSingle) != (wScheduleCount == 0))
        throw "raster-method row: router and schedules disagree";
    if (router == Router::kSingle ? wSteps != 1 : wSteps % wScheduleCount != 0)
        throw "raster-method row: steps do not match the schedules";
    if (!IsPermutation(steps.pStoreOrder, wSteps)) throw "raster-method row: bad store order";
    // The page-end emission of the envelope methods needs the final order.
    if (((bMethod & kRasterEnvelope) != 0) != steps.bFinalOrder)
        throw "raster-method row: final order missing or misplaced";
    if (steps.bFinalOrder && !IsPermutation(steps.pFinalOrder, wSteps))
        throw "raster-method row: bad final order";
    for (std::uint16_t k = 0; k < wSteps; ++k)
        if (steps.pSteps[k] == 0) throw "raster-method row: empty step";
}

constexpr RasterMethod MakeRow(std::uint16_t wBits, std::uint16_t wClass, std::uint8_t bMethod,
                               Router router, std::uint16_t wSteps, std::uint8_t bBlockRows,
                               std::uint16_t wFeedUnit, std::uint8_t bPassA, std::uint8_t bPassB,
                               std::uint16_t wScheduleCount, const ScheduleEntry* const* pSchedules,
                               StepLists steps) {
    CheckRow(bMethod, router, wSteps, bBlockRows, wScheduleCount, steps);
    return RasterMethod{
        .wBitsKey = wBits,
        .wClassKey = wClass,
        .bMethodKey = bMethod,
        .pfnRoute = router == Router::kSingle ? RouteRowSinglePass : RouteRowMultiPass,
        .pSchedules = pSchedules,
        .pFeedRows = steps.pSteps,
        .pStoreOrder = steps.pStoreOrder,
        .pFinalOrder = steps.pFinalOrder,
        .pStepRows = steps.pSteps,
        .bBlockRows = bBlockRows,
        .wFeedUnit = wFeedUnit,
        .wSteps = wSteps,
        .bPassA = bPassA,
        .bPassB = bPassB,
        .wScheduleCount = wScheduleCount};
}

constexpr Router kSingle = Router::kSingle;
constexpr Router kMulti = Router::kMulti;

}  // namespace

// Searched in this order; the first row whose three keys match is used.
// clang-format off
constexpr std::array<RasterMethod, kRasterMethodRows> RasterMethodTable = {{
//          bits  class  key router  steps rows unit "P" bytes   sched schedules        step lists                   row
    MakeRow(0x00, 0x100,  0, kSingle,  1,   94, 160, 0x00, 0x5D, 0, nullptr,         kDraftSteps),                 // 1
    MakeRow(0x00, 0x200,  0, kMulti,   2,   93,  80, 0x01, 0x5D, 1, kRow2Schedules,  kInterleavedSteps<2, 93>),    // 2
    MakeRow(0x00, 0x300,  0, kMulti,   4,   93,  40, 0x01, 0x5D, 1, kRow3Schedules,  kInterleavedSteps<4, 93>),    // 3
    MakeRow(0x00, 0x500,  0, kMulti,   8,   93,  20, 0x01, 0x5D, 1, kRow4Schedules,  kInterleavedSteps<8, 93>),    // 4
    MakeRow(0x00, 0x600,  0, kMulti,  16,   93,  10, 0x01, 0x5D, 1, kRow5Schedules,  kInterleavedSteps<16, 93>),   // 5
    MakeRow(0x00, 0x700,  0, kMulti,  40,   93,   4, 0x01, 0x5D, 1, kRow6Schedules,  kInterleavedSteps<40, 93>),   // 6
    MakeRow(0x00, 0x200,  1, kMulti,   2,   45,  80, 0x01, 0x2D, 1, kRow7Schedules,  kInterleavedSteps<2, 45>),    // 7
    MakeRow(0x00, 0x300,  1, kMulti,   4,   45,  40, 0x01, 0x2D, 1, kRow8Schedules,  kInterleavedSteps<4, 45>),    // 8
    MakeRow(0x00, 0x500,  1, kMulti,   8,   45,  20, 0x01, 0x2D, 1, kRow9Schedules,  kInterleavedSteps<8, 45>),    // 9
    MakeRow(0x00, 0x600,  1, kMulti,  16,   45,  10, 0x01, 0x2D, 1, kRow10Schedules, kInterleavedSteps<16, 45>),   // 10
    MakeRow(0x00, 0x700,  1, kMulti,  40,   43,   4, 0x03, 0x2D, 1, kRow11Schedules, kInterleavedSteps<40, 43>),   // 11
    MakeRow(0x00, 0x100, 16, kSingle,  1,   94, 160, 0x00, 0x5D, 0, nullptr,         kDraftEnvelopeSteps),         // 12
    MakeRow(0x00, 0x200, 16, kMulti,   2,   94,  80, 0x00, 0x5D, 2, kRow13Schedules, kEnvelopeSteps<2, 187>),      // 13
    MakeRow(0x00, 0x300, 16, kMulti,   4,   94,  40, 0x00, 0x5D, 4, kRow14Schedules, kEnvelopeSteps<4, 373>),      // 14
    MakeRow(0x00, 0x500, 16, kMulti,   8,   94,  20, 0x00, 0x5D, 8, kRow15Schedules, kEnvelopeSteps<8, 745>),      // 15
    MakeRow(0x10, 0x300,  4, kMulti,   8,   94,  40, 0x00, 0x5D, 2, kRow16Schedules, kInterleavedSteps<8, 47>),    // 16
    MakeRow(0x10, 0x500,  4, kMulti,  16,   94,  20, 0x00, 0x5D, 2, kRow17Schedules, kInterleavedSteps<16, 47>),   // 17
}};
// clang-format on

namespace {

// Every row can be reached by the search.
consteval bool KeysAreDistinct() {
    for (std::size_t i = 0; i < RasterMethodTable.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const RasterMethod& a = RasterMethodTable[i];
            const RasterMethod& b = RasterMethodTable[j];
            if (a.wBitsKey == b.wBitsKey && a.wClassKey == b.wClassKey &&
                a.bMethodKey == b.bMethodKey)
                return false;
        }
    }
    return true;
}

static_assert(KeysAreDistinct(), "two raster-method rows have the same keys");
static_assert(RasterMethodTable[0].wClassKey == 0x100 && RasterMethodTable[0].bMethodKey == 0 &&
                  RasterMethodTable[0].wSteps == 1,
              "row 1 is the fallback: one store, single pass");
static_assert(RasterMethodTable[0].wFeedUnit == kFeedPerDraftLine,
              "a draft block's rows lie one 150-dpi line apart");

constexpr int FindRow(std::uint16_t wPrintMode, std::uint8_t nRasterMethod) {
    const auto bits = static_cast<std::uint16_t>(wPrintMode & kLayoutVariantMask);
    const std::uint16_t cls = ModeClass(wPrintMode);
    const auto method = static_cast<std::uint8_t>(nRasterMethod & kRasterKeyMask);
    for (std::size_t i = 0; i < RasterMethodTable.size(); ++i) {
        const RasterMethod& row = RasterMethodTable[i];
        if (row.wBitsKey == bits && row.wClassKey == cls && row.bMethodKey == method)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

const RasterMethod& FindRasterMethod(std::uint16_t wPrintMode, std::uint8_t nRasterMethod) {
    const int row = FindRow(wPrintMode, nRasterMethod);
    return RasterMethodTable[static_cast<std::size_t>(row < 0 ? 0 : row)];
}

bool HasRasterMethod(std::uint16_t wPrintMode, std::uint8_t nRasterMethod) {
    return FindRow(wPrintMode, nRasterMethod) >= 0;
}

std::int16_t LineStoreCount(const EngineContext* ctx) {
    const int steps = FindRasterMethod(ctx->wPrintMode, ctx->nRasterMethod).wSteps;
    return static_cast<std::int16_t>(std::clamp(steps, 1, kMaxLineStores));
}

}  // namespace qn
