// Error-diffusion line kernels. A kernel call walks its lines in serpentine
// order: even lines left to right, odd lines right to left, so that the error
// of a line's end flows into the start of the next one. Every ink keeps one
// error line whose two slots per column hold the residuals of the line above
// and of the current line; the slots change roles after every line.
//
// A call is set up once (DiffusionCall) and then runs its lines through the
// fast pass (FastPass.h), which decides the four inks of a pixel side by side.
// It works on a private copy of the call's error-line columns, the four inks
// of a column next to each other (in the calling thread's KernelScratch), and
// on its lines prepared before they are halftoned (DiffusionLines.h: runs of
// one colour with their amounts, moving thresholds drawn ahead), by the band
// pipeline's other threads or here; the error lines and the state are brought
// up to date when the call ends, as the quantizers would have left them.
// Quantizers the mode rows do not name run pixel by pixel through the state
// (StatePass), which is also the way of a call whose scratch memory cannot be
// had.
#include "engine/halftone/ErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "engine/color/InkConverter.h"
#include "engine/halftone/DiffusionLines.h"
#include "engine/halftone/DiffusionNoise.h"
#include "engine/halftone/FastPass.h"
#include "engine/halftone/KernelContext.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/setup/BandInfo.h"
#include "engine/setup/EngineContext.h"

namespace qn {
namespace {

using quantize_detail::Dots;
using quantize_detail::Scan;

constexpr int kInks = kDiffusionInks;
constexpr int kSlotStep = 2;  // entries between neighbouring columns of one slot

// The output bytes of the four inks at one byte position, in the state's
// order K, C, M, Y.
using InkBytes = std::array<std::uint8_t, kInks>;

// The output bytes of one line as they fill: after every pixel Pixel()
// says whether the current byte is complete, Store writes the four inks'
// bytes there and moves to the next one in scan direction. A line that ends
// inside a byte is finished by Finish. On a backward line the same columns
// land on the same bits as on a forward one.
template <Scan kScan>
class LineBytes {
  public:
    static constexpr bool kForward = kScan == Scan::kForward;

    LineBytes(const OutputGeometry& g, std::uint8_t* line, std::uint8_t& result)
        : line_(line),
          stride_(g.planeStride),
          result_(result),
          perByte_(g.pixelsPerByte),
          bits_(g.bitsPerPixel),
          done_(kForward ? g.firstColumn % perByte_ : (perByte_ - 1) - g.LastColumn() % perByte_),
          byte_(kForward ? g.firstColumn / perByte_ : g.LastColumn() / perByte_) {}

    bool Pixel() { return ++done_ == perByte_; }

    void Store(const InkBytes& acc) {
        Put(acc);
        byte_ += kForward ? 1 : -1;
        done_ = 0;
    }

    // The line ends inside a byte: its pixels move to their places (towards
    // the high bits on a forward line, the low bits on a backward one) and
    // the byte is stored. acc is left as stored.
    void Finish(InkBytes& acc) {
        if (done_ == 0) return;
        const int shift = (perByte_ - done_) * bits_;
        for (std::uint8_t& b : acc)
            b = static_cast<std::uint8_t>(kForward ? b << shift : b >> shift);
        Put(acc);
    }

  private:
    // Stores the bytes (K, C, M, Y) at the current byte of the planes C, M,
    // Y, K; the call's result takes their OR until it is nonzero.
    void Put(const InkBytes& acc) {
        const std::uint8_t c = acc[kHtInkC];
        const std::uint8_t m = acc[kHtInkM];
        const std::uint8_t y = acc[kHtInkY];
        const std::uint8_t k = acc[kHtInkK];
        line_[byte_] = c;
        line_[stride_ + byte_] = m;
        line_[2 * stride_ + byte_] = y;
        line_[3 * stride_ + byte_] = k;
        if (result_ == 0) result_ = static_cast<std::uint8_t>(c | m | y | k);
    }

    std::uint8_t* line_;
    std::size_t stride_;
    std::uint8_t& result_;
    int perByte_;
    int bits_;
    int done_;  // pixels of the current byte already assembled
    std::ptrdiff_t byte_;
};

// Puts the current colour's amounts (K, C, M, Y) into the state's inks.
void ApplyAmounts(const CallColours<DiffusionInk>& colours, HalftoneState& st) {
    for (int i = 0; i < kInks; ++i)
        st.aInk[static_cast<std::size_t>(i)].nInkAmount =
            colours.Current().aAmount[static_cast<std::size_t>(i)];
}

// One line through the quantizers, pixel by pixel; they keep everything in
// the state.
template <Scan kScan>
void StatePass(const OutputGeometry& g, Quantizer quantize, HalftoneState& st,
               CallColours<DiffusionInk>& colours, const std::uint8_t* pixels,
               LineBytes<kScan> bytes) {
    constexpr bool kForward = kScan == Scan::kForward;
    auto stateBytes = [&st] {
        return InkBytes{st.aInk[0].bAcc, st.aInk[1].bAcc, st.aInk[2].bAcc, st.aInk[3].bAcc};
    };
    for (InkChannel& ink : st.aInk) ink.bAcc = 0;
    for (int c = 0; c < g.countX; ++c) {
        const int x = kForward ? g.startX + c : g.startX + g.countX - 1 - c;
        if (colours.Load(pixels + 3 * static_cast<std::ptrdiff_t>(x))) ApplyAmounts(colours, st);
        for (int r = 0; r < g.repeat; ++r) {
            quantize(&st);
            if (bytes.Pixel()) bytes.Store(stateBytes());
        }
    }
    InkBytes last = stateBytes();
    bytes.Finish(last);
    for (int i = 0; i < kInks; ++i) st.aInk[static_cast<std::size_t>(i)].bAcc = last[i];
}

// Quantizers fixed at compile time, named by the mode rows. Their calls run
// the fast pass, which makes the same decisions on locals; the pixel-by-pixel
// quantizers remain for a call the fast pass cannot take.
template <Quantizer kForward, Quantizer kBackward>
struct FixedQuantizers;

template <>
struct FixedQuantizers<QuantizeBinaryForward, QuantizeBinaryBackward> {
    static constexpr Dots kDots = Dots::kBinary;
    static constexpr Quantizer kForwardQuantizer = QuantizeBinaryForward;
    static constexpr Quantizer kBackwardQuantizer = QuantizeBinaryBackward;
};
template <>
struct FixedQuantizers<QuantizeForward, QuantizeBackward> {
    static constexpr Dots kDots = Dots::kFourLevel;
    static constexpr Quantizer kForwardQuantizer = QuantizeForward;
    static constexpr Quantizer kBackwardQuantizer = QuantizeBackward;
};
template <>
struct FixedQuantizers<QuantizeWideForward, QuantizeWideBackward> {
    static constexpr Dots kDots = Dots::kWide;
    static constexpr Quantizer kForwardQuantizer = QuantizeWideForward;
    static constexpr Quantizer kBackwardQuantizer = QuantizeWideBackward;
};

// Quantizers taken from the context, for a pairing no mode row names.
struct ContextQuantizers {
    Quantizer forward;
    Quantizer backward;
};

template <class Quantizers>
constexpr bool kHasFastPass = !std::is_same_v<Quantizers, ContextQuantizers>;

// Eight 16-bit entries: two columns of lanes, or four slot pairs of one ink.
using Octet = std::int16_t __attribute__((vector_size(16)));

Octet LoadOctet(const void* at) {
    Octet v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The four inks' entries every other place from slots[i] (one slot of each
// column of the call), column by column into lanes, four columns at a time;
// lowest and highest take the lanes' least and greatest values.
void GatherSlots(const std::array<const std::int16_t*, kInks>& slots, int columns, Lanes* lanes,
                 Lanes& lowest, Lanes& highest) {
    Octet low{};
    Octet high{};
    int x = 0;
    for (; x + 4 <= columns; x += 4) {
        const Octet k = LoadOctet(slots[0] + 2 * x), c = LoadOctet(slots[1] + 2 * x);
        const Octet m = LoadOctet(slots[2] + 2 * x), y = LoadOctet(slots[3] + 2 * x);
        const Octet kc = __builtin_shufflevector(k, c, 0, 8, 2, 10, 4, 12, 6, 14);
        const Octet my = __builtin_shufflevector(m, y, 0, 8, 2, 10, 4, 12, 6, 14);
        const Octet first = __builtin_shufflevector(kc, my, 0, 1, 8, 9, 2, 3, 10, 11);
        const Octet second = __builtin_shufflevector(kc, my, 4, 5, 12, 13, 6, 7, 14, 15);
        std::memcpy(lanes + x, &first, sizeof first);
        std::memcpy(lanes + x + 2, &second, sizeof second);
        low = first < low ? first : low;
        low = second < low ? second : low;
        high = first > high ? first : high;
        high = second > high ? second : high;
    }
    lowest = __builtin_shufflevector(low, low, 0, 1, 2, 3);
    const Lanes lowHalf = __builtin_shufflevector(low, low, 4, 5, 6, 7);
    lowest = lowHalf < lowest ? lowHalf : lowest;
    highest = __builtin_shufflevector(high, high, 0, 1, 2, 3);
    const Lanes highHalf = __builtin_shufflevector(high, high, 4, 5, 6, 7);
    highest = highHalf > highest ? highHalf : highest;
    for (; x < columns; ++x) {
        const Lanes v{slots[0][2 * x], slots[1][2 * x], slots[2][2 * x], slots[3][2 * x]};
        lanes[x] = v;
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
    }
}

// The two slots of every column of the call from the lanes of the lines
// that wrote them (even: the first slot of a pair, odd: the second), into
// each ink's pairs, four columns at a time.
void ScatterSlotPairs(const std::array<std::int16_t*, kInks>& pairs, const Lanes* even,
                      const Lanes* odd, int columns) {
    using Quad = std::uint32_t __attribute__((vector_size(16)));  // four slot pairs
    int x = 0;
    for (; x + 4 <= columns; x += 4) {
        const Octet e01 = LoadOctet(even + x), e23 = LoadOctet(even + x + 2);
        const Octet o01 = LoadOctet(odd + x), o23 = LoadOctet(odd + x + 2);
        // Per column the pairs of the inks K, C, M, Y, as 32-bit units.
        const auto c0 =
            std::bit_cast<Quad>(__builtin_shufflevector(e01, o01, 0, 8, 1, 9, 2, 10, 3, 11));
        const auto c1 =
            std::bit_cast<Quad>(__builtin_shufflevector(e01, o01, 4, 12, 5, 13, 6, 14, 7, 15));
        const auto c2 =
            std::bit_cast<Quad>(__builtin_shufflevector(e23, o23, 0, 8, 1, 9, 2, 10, 3, 11));
        const auto c3 =
            std::bit_cast<Quad>(__builtin_shufflevector(e23, o23, 4, 12, 5, 13, 6, 14, 7, 15));
        // Transposed: per ink the pairs of the four columns.
        const Quad a = __builtin_shufflevector(c0, c1, 0, 4, 1, 5);
        const Quad b = __builtin_shufflevector(c2, c3, 0, 4, 1, 5);
        const Quad c = __builtin_shufflevector(c0, c1, 2, 6, 3, 7);
        const Quad d = __builtin_shufflevector(c2, c3, 2, 6, 3, 7);
        const Quad ink[kInks] = {
            __builtin_shufflevector(a, b, 0, 1, 4, 5), __builtin_shufflevector(a, b, 2, 3, 6, 7),
            __builtin_shufflevector(c, d, 0, 1, 4, 5), __builtin_shufflevector(c, d, 2, 3, 6, 7)};
        for (int i = 0; i < kInks; ++i) std::memcpy(pairs[i] + 2 * x, &ink[i], sizeof ink[i]);
    }
    for (; x < columns; ++x)
        for (int i = 0; i < kInks; ++i) {
            pairs[i][2 * x] = even[x][i];
            pairs[i][2 * x + 1] = odd[x][i];
        }
}

// One kernel call: its geometry and conversion cache, set up once, then line
// after line in either direction. Each line starts from the slots the
// previous one left and swaps them at its end.
template <class Quantizers>
class DiffusionCall {
  public:
    DiffusionCall(EngineContext* ctx, const Quantizers& q, const BandInfo* band, int nStartX,
                  int nCountX, KernelContext* kc)
        : ctx_(ctx),
          kc_(*kc),
          scratch_(*kc->pScratch),
          st_(*ctx->pHalftoneState),
          q_(q),
          band_(band),
          g_(ctx, nStartX, nCountX),
          colours_(scratch_.DiffusionColours(), ctx),
          parity_(st_.nSlotParity),
          lanes_(st_.nInkMode == kInkModeBlackOnly ? 1 : kInks),
          lines_{ctx->pErrorLineK, ctx->pErrorLineC, ctx->pErrorLineM, ctx->pErrorLineY} {
        StartSlots();
        ApplyAmounts(colours_, st_);
        if constexpr (kHasFastPass<Quantizers>) StartFast();
    }

    // Each source line moves the noise index by the noise entry of its line,
    // so that neighbouring lines draw different random thresholds.
    void OffsetNoise(int source) { st_.nNoiseIndex += st_.pNoise[source & kNoiseMask]; }

    // One line from source line `source` of the band into output line
    // `output`; `pass` counts the passes over the same source line.
    template <Scan kScan>
    void Line(int source, int output, int pass) {
        if (g_.columns > 0) {  // no column of the call, no byte to write
            if constexpr (kHasFastPass<Quantizers>) {
                if (fast_) FastPass<kScan>(source, output, pass);
            }
            if (!fast_) {
                StatePass<kScan>(g_, SlowQuantizer<kScan>(), st_, colours_, SourceLine(source),
                                 LineBytes<kScan>(g_, OutputLine(output), result_));
            }
        }
        ++linesDone_;
        // After a line the slot just written holds the line above of the
        // next one. The pointers then address the line's end column, where
        // the reverse pass begins: one column back after a forward line, one
        // on after a backward one.
        const int delta = kScan == Scan::kForward ? -kSlotStep : kSlotStep;
        for (InkChannel& ink : st_.aInk) {
            std::int16_t* written = ink.pErrWrite;
            ink.pErrWrite = ink.pErrRead + delta;
            ink.pErrRead = written + delta;
        }
    }

    // Brings the error lines up to date with the last two lines of the call;
    // returns the call's result.
    std::uint8_t Finish() {
        if (fast_ && linesDone_ >= 2)
            StoreBothSlots(linesDone_ - 1, scratch_.Residuals(current_) + 1,
                           scratch_.Residuals(1 - current_) + 1);
        else if (fast_ && linesDone_ == 1)
            StoreResiduals(0, scratch_.Residuals(current_) + 1);
        return result_;
    }

  private:
    // Points every ink at the first column's slots: which of the two slots is
    // written depends on the parity the previous calls left.
    void StartSlots() {
        const int even = 2 * g_.firstColumn + 4;
        const int write = parity_ == 1 ? even + 1 : even;
        const int read = parity_ == 1 ? even : even + 1;
        for (int i = 0; i < kInks; ++i) {
            st_.aInk[i].pErrWrite = lines_[i] + write;
            st_.aInk[i].pErrRead = lines_[i] + read;
        }
    }

    // The entry of ink i at output column x (relative to the call's first
    // column) in the slot line k of the call writes.
    std::int16_t& Slot(int i, int k, int x) {
        const int slot = (parity_ + k) & 1;
        return lines_[i][2 * (g_.firstColumn + x) + 4 + slot];
    }

    void StartFast() {
        const int draws = g_.columns * lanes_;
        if (g_.columns <= 0 || !scratch_.ReserveResiduals(g_.columns) ||
            !scratch_.Line().Reserve(g_.countX, draws, 2))
            return;
        for (int i = 0; i < kInks; ++i) {
            levels_[static_cast<std::size_t>(i)] =
                InkLevels(st_.aInk[static_cast<std::size_t>(i)], Quantizers::kDots);
            if (!levels_[static_cast<std::size_t>(i)].valid) return;
        }
        noise_ = st_.pNoise == kNoiseTable.data() ? &DiffusionNoise::Standard()
                                                  : &ownNoise_.emplace(st_.pNoise);
        // The residuals of the line above the call's first line, from the
        // slots its first line reads; the lowest and highest of them.
        Lanes* above = scratch_.Residuals(0) + 1;
        Lanes lowest{};
        Lanes highest{};
        if (lanes_ == kInks) {
            GatherSlots({&Slot(0, 1, 0), &Slot(1, 1, 0), &Slot(2, 1, 0), &Slot(3, 1, 0)},
                        g_.columns, above, lowest, highest);
        } else {
            const std::int16_t* slot = &Slot(0, 1, 0);
            for (int x = 0; x < g_.columns; ++x) {
                const Lanes v{slot[2 * x], 0, 0, 0};
                above[x] = v;
                lowest = v < lowest ? v : lowest;
                highest = v > highest ? v : highest;
            }
        }
        for (int which = 0; which < 2; ++which) {
            scratch_.Residuals(which)[0] = Lanes{};
            scratch_.Residuals(which)[g_.columns + 1] = Lanes{};
        }
        // Bounded: every residual the call starts from (the line above, both
        // slots of the columns beside it) lies within 8000 and the levels keep
        // it so (InkLevels::bounded); then no sum needs testing.
        bounded_ = true;
        for (int i = 0; i < lanes_; ++i) {
            bounded_ = bounded_ && levels_[static_cast<std::size_t>(i)].bounded &&
                       Modest(lowest[i]) && Modest(highest[i]);
            for (int k = 0; k < 2; ++k)
                for (int x : {-1, g_.columns}) bounded_ = bounded_ && Modest(Slot(i, k, x));
        }
        current_ = 0;
        fast_ = true;
    }

    static bool Modest(std::int16_t residual) { return residual >= -8000 && residual <= 8000; }

    // Writes line k's residuals into the slots it writes.
    void StoreResiduals(int k, const Lanes* residuals) {
        const auto* lanes = reinterpret_cast<const std::int16_t*>(residuals);
        for (int i = 0; i < lanes_; ++i) {
            std::int16_t* slot = &Slot(i, k, 0);
            for (int x = 0; x < g_.columns; ++x) slot[2 * x] = lanes[kInks * x + i];
        }
    }

    // Writes the last line (k) and the one before it: between them they fill
    // both slots of every column, so each ink's entries are written in one
    // run instead of every other one twice over.
    void StoreBothSlots(int k, const Lanes* last, const Lanes* before) {
        const int slot = (parity_ + k) & 1;
        const Lanes* even = slot == 0 ? last : before;
        const Lanes* odd = slot == 0 ? before : last;
        std::array<std::int16_t*, kInks> pairs{};
        for (int i = 0; i < kInks; ++i) pairs[i] = lines_[i] + 2 * g_.firstColumn + 4;
        if (lanes_ == kInks) {
            ScatterSlotPairs(pairs, even, odd, g_.columns);
            return;
        }
        for (int x = 0; x < g_.columns; ++x) {  // black alone
            pairs[0][2 * x] = even[x][0];
            pairs[0][2 * x + 1] = odd[x][0];
        }
    }

    // The source line's runs and this pass's thresholds: prepared by the band
    // pipeline when it has them for these columns and cursors, else here.
    const PreparedLine& Prepared(int source, int pass, NoiseCursors start, int draws,
                                 const std::int16_t*& thresholds, NoiseCursors& after) {
        const PreparedLine* ready = nullptr;
        if (kc_.pPrepared != nullptr) ready = kc_.pPrepared->Find(source, g_.startX, g_.countX);
        PreparedLine& own = scratch_.Line();
        if (ready == nullptr) {
            if (ownSource_ != source) {
                own.FindRuns(ctx_, SourceLine(source), g_.startX, g_.countX,
                             scratch_.DiffusionColours());
                ownSource_ = source;
            }
            ready = &own;
        }
        const NoiseCursors drawn = ready->Start(pass);
        if (ready == &own || drawn.index != start.index || drawn.index2 != start.index2) {
            own.DrawPass(pass, *noise_, Quantizers::kDots == Dots::kWide, start, draws);
            thresholds = own.Thresholds(pass);
            after = own.After(pass);
        } else {
            thresholds = ready->Thresholds(pass);
            after = ready->After(pass);
        }
        return *ready;
    }

    template <Scan kScan>
    void FastPass(int source, int output, int pass) {
        constexpr bool kForward = kScan == Scan::kForward;
        const int k = linesDone_;
        const Lanes* above = scratch_.Residuals(current_) + 1;
        Lanes* written = scratch_.Residuals(1 - current_) + 1;
        // The residual before the first pixel: the slot this line writes in
        // the column outside the call on the side the line starts from.
        Lanes left{};
        const int outside = kForward ? -1 : g_.columns;
        for (int i = 0; i < lanes_; ++i) left[i] = Slot(i, k, outside);

        const NoiseCursors start{st_.nNoiseIndex, st_.nNoiseIndex2};
        const std::int16_t* thresholds = nullptr;
        NoiseCursors after{};
        const PreparedLine& runs =
            Prepared(source, pass, start, g_.columns * lanes_, thresholds, after);
        const FastLine line{&g_,  &runs,      thresholds,  above,    written,
                            left, st_.pNoise, start.index, bounded_, kc_.eVariant};
        const FastLineEnd end = RunFastLine(kForward, Quantizers::kDots, lanes_, line, st_.aInk,
                                            levels_, colour_, OutputLine(output), result_);

        st_.nNoiseIndex = after.index;
        st_.nNoiseIndex2 = after.index2;
        const std::ptrdiff_t moved = (kForward ? kSlotStep : -kSlotStep) * g_.columns;
        for (int i = 0; i < kInks; ++i) {
            InkChannel& ink = st_.aInk[static_cast<std::size_t>(i)];
            ink.nInkAmount = colour_.aAmount[static_cast<std::size_t>(i)];
            ink.bAcc = i < lanes_ ? end.acc[static_cast<std::size_t>(i)] : std::uint8_t{0};
            if (i >= lanes_) continue;
            ink.nCorrected = end.residual[i];
            ink.pErrWrite += moved;
            ink.pErrRead += moved;
        }
        current_ = 1 - current_;
    }

    template <Scan kScan>
    Quantizer SlowQuantizer() const {
        if constexpr (kHasFastPass<Quantizers>)
            return kScan == Scan::kForward ? Quantizers::kForwardQuantizer
                                           : Quantizers::kBackwardQuantizer;
        else
            return kScan == Scan::kForward ? q_.forward : q_.backward;
    }

    const std::uint8_t* SourceLine(int line) const {
        return band_->pDataCur + static_cast<std::ptrdiff_t>(line) * band_->nLineBytes;
    }

    std::uint8_t* OutputLine(int line) const {
        return kc_.pOutput + static_cast<std::size_t>(line) * kInks * g_.planeStride;
    }

    EngineContext* ctx_;
    const KernelContext& kc_;
    KernelScratch& scratch_;
    HalftoneState& st_;
    Quantizers q_;
    const BandInfo* band_;
    OutputGeometry g_;
    CallColours<DiffusionInk> colours_;       // the colours of the pixel-by-pixel pass
    int parity_;                              // slot parity at the call's start
    int lanes_;                               // inks decided: 4, or K alone
    std::array<std::int16_t*, kInks> lines_;  // error lines K, C, M, Y
    std::uint8_t result_ = 0;
    int linesDone_ = 0;
    // The fast pass, when it runs.
    bool fast_ = false;
    int current_ = 0;  // which residual buffer holds the last line
    bool bounded_ = false;
    std::array<InkLevels, kInks> levels_{};
    CallColour colour_;
    const DiffusionNoise* noise_ = nullptr;
    std::optional<DiffusionNoise> ownNoise_;  // a noise table other than the standard one
    int ownSource_ = -1;  // the source line whose runs this thread's own line holds
};

// One output line per source line, in serpentine order.
template <class Quantizers>
std::uint8_t DiffuseSerpentine(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                               const BandInfo* band, int nLineCount, int nStartX, int nCountX,
                               KernelContext* kc) {
    DiffusionCall<Quantizers> call(ctx, q, band, nStartX, nCountX, kc);
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        call.OffsetNoise(source);
        if (i % 2 == 0)
            call.template Line<Scan::kForward>(source, i, 0);
        else
            call.template Line<Scan::kBackward>(source, i, 0);
    }
    // Every call starts forward: an odd count leaves the slots swapped.
    HalftoneState& st = *ctx->pHalftoneState;
    st.nSlotParity = (st.nSlotParity + nLineCount) % 2;
    return call.Finish();
}

// Two output lines per source line: a forward and a backward pass over it.
template <class Quantizers>
std::uint8_t DiffuseDoubled(EngineContext* ctx, const Quantizers& q, int nFirstLine,
                            const BandInfo* band, int nLineCount, int nStartX, int nCountX,
                            KernelContext* kc) {
    DiffusionCall<Quantizers> call(ctx, q, band, nStartX, nCountX, kc);
    for (int i = 0; i < nLineCount; ++i) {
        const int source = nFirstLine + i;
        call.OffsetNoise(source);
        call.template Line<Scan::kForward>(source, 2 * i, 0);
        call.template Line<Scan::kBackward>(source, 2 * i + 1, 1);
    }
    return call.Finish();
}

template <Quantizer kForward, Quantizer kBackward>
bool UsesPair(const EngineContext* ctx) {
    return ctx->pfnQuantizeForward == kForward && ctx->pfnQuantizeBackward == kBackward;
}

}  // namespace

template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                              int nLineCount, int nStartX, int nCountX, KernelContext* kc) {
    return DiffuseSerpentine(ctx, FixedQuantizers<kForward, kBackward>{}, nFirstLine, band,
                             nLineCount, nStartX, nCountX, kc);
}

template <Quantizer kForward, Quantizer kBackward>
std::uint8_t DiffuseLinesDoubledWith(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                     int nLineCount, int nStartX, int nCountX, KernelContext* kc) {
    return DiffuseDoubled(ctx, FixedQuantizers<kForward, kBackward>{}, nFirstLine, band, nLineCount,
                          nStartX, nCountX, kc);
}

template std::uint8_t DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>(
    EngineContext*, int, const BandInfo*, int, int, int, KernelContext*);
template std::uint8_t DiffuseLinesWith<QuantizeForward, QuantizeBackward>(EngineContext*, int,
                                                                          const BandInfo*, int, int,
                                                                          int, KernelContext*);
template std::uint8_t DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>(
    EngineContext*, int, const BandInfo*, int, int, int, KernelContext*);

bool FastKernelShapeOf(LineKernel kernel, FastKernelShape* shape) {
    if (kernel == &DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward> ||
        kernel == &DiffuseLinesWith<QuantizeForward, QuantizeBackward>) {
        *shape = {1, false};
        return true;
    }
    if (kernel == &DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>) {
        *shape = {2, true};
        return true;
    }
    return false;
}

std::uint8_t DiffuseLines(EngineContext* ctx, int nFirstLine, const BandInfo* band, int nLineCount,
                          int nStartX, int nCountX, KernelContext* kc) {
    if (UsesPair<QuantizeBinaryForward, QuantizeBinaryBackward>(ctx))
        return DiffuseLinesWith<QuantizeBinaryForward, QuantizeBinaryBackward>(
            ctx, nFirstLine, band, nLineCount, nStartX, nCountX, kc);
    if (UsesPair<QuantizeForward, QuantizeBackward>(ctx))
        return DiffuseLinesWith<QuantizeForward, QuantizeBackward>(
            ctx, nFirstLine, band, nLineCount, nStartX, nCountX, kc);
    const ContextQuantizers q{ctx->pfnQuantizeForward, ctx->pfnQuantizeBackward};
    return DiffuseSerpentine(ctx, q, nFirstLine, band, nLineCount, nStartX, nCountX, kc);
}

std::uint8_t DiffuseLinesDoubled(EngineContext* ctx, int nFirstLine, const BandInfo* band,
                                 int nLineCount, int nStartX, int nCountX, KernelContext* kc) {
    if (UsesPair<QuantizeWideForward, QuantizeWideBackward>(ctx))
        return DiffuseLinesDoubledWith<QuantizeWideForward, QuantizeWideBackward>(
            ctx, nFirstLine, band, nLineCount, nStartX, nCountX, kc);
    const ContextQuantizers q{ctx->pfnQuantizeForward, ctx->pfnQuantizeBackward};
    return DiffuseDoubled(ctx, q, nFirstLine, band, nLineCount, nStartX, nCountX, kc);
}

}  // namespace qn
