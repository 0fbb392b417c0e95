// Source lines prepared for the error diffusion's fast pass: runs of one
// colour with their ink amounts, and lines of moving thresholds.
#include "engine/halftone/DiffusionLines.h"

#include <cstring>
#include <new>

#include "engine/halftone/FloorTable.h"

namespace qn {

namespace {

bool SameColour(const std::uint8_t* a, const std::uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

DiffusionInk DiffusionInk::From(const InkAmounts& cmyk) {
    // C, M, Y, K to the halftone state's order K, C, M, Y.
    DiffusionInk ink{{static_cast<std::int16_t>(cmyk[3]), static_cast<std::int16_t>(cmyk[0]),
                      static_cast<std::int16_t>(cmyk[1]), static_cast<std::int16_t>(cmyk[2])},
                     {}};
    for (std::size_t i = 0; i < ink.aFloor.size(); ++i)
        ink.aFloor[i] = kFloorTable[static_cast<std::size_t>(ink.aAmount[i])];
    return ink;
}

bool PreparedLine::Reserve(int inputs, int draws, int passes) {
    // Growing drops the old runs, so countX_ becomes -1 to match no real column range. A failed
    // allocation leaves capacity 0, which fails the final test even for zero inputs and lets a
    // later call try again.
    if (inputs + 1 > runCapacity_) {
        runs_.reset(new (std::nothrow) ColourRun[static_cast<std::size_t>(inputs) + 1]);
        runCapacity_ = runs_ ? inputs + 1 : 0;
        countX_ = -1;
    }
    for (int pass = 0; pass < passes; ++pass) {
        auto& t = thresholds_[static_cast<std::size_t>(pass)];
        int& capacity = drawCapacity_[static_cast<std::size_t>(pass)];
        if (draws <= capacity) continue;
        t.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(draws)]);
        capacity = t ? draws : 0;
        if (!t) return false;
    }
    return runCapacity_ > inputs;
}

void PreparedLine::FindRuns(const EngineContext* ctx, const std::uint8_t* pixels, int startX,
                            int countX, InkConverter<DiffusionInk>& converter) {
    auto at = [pixels](int x) { return pixels + 3 * static_cast<std::ptrdiff_t>(x); };
    const int to = startX + countX;
    int n = 0;
    auto begin = [&](int x) {
        ColourRun& run = runs_[static_cast<std::size_t>(n)];
        const std::uint32_t key = ColourKey(at(x));
        const DiffusionInk& ink = converter.Convert(ctx, at(x), key);
        run.nStart = x;
        run.aAmount = ink.aAmount;
        run.aFloor = ink.aFloor;
        run.bWhite = key == kWhiteKey;
        ++n;
    };
    if (countX > 0) begin(startX);
    int x = startX + 1;
    // Five pixels at a time while they all repeat the pixel before them.
    for (; x + 5 <= to; x += 5) {
        const std::uint8_t* p = at(x);
        std::uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p - 3, 8);
        std::memcpy(&c, p + 7, 8);
        std::memcpy(&d, p + 4, 8);
        if (((a ^ b) | (c ^ d)) == 0) continue;
        for (int k = x; k < x + 5; ++k)
            if (!SameColour(at(k), at(k - 1))) begin(k);
    }
    for (; x < to; ++x)
        if (!SameColour(at(x), at(x - 1))) begin(x);
    runCount_ = n;
    end_ = to;
    startX_ = startX;
    countX_ = countX;
}

void PreparedLine::DrawPass(int pass, const DiffusionNoise& noise, bool wide, NoiseCursors start,
                            int draws) {
    // Kept beside the thresholds so that a kernel can compare them with its own cursors and redraw
    // on a mismatch. Reserve must already have made room for `draws` entries in this pass.
    start_[static_cast<std::size_t>(pass)] = start;
    after_[static_cast<std::size_t>(pass)] = DrawThresholds(
        noise, wide, start, draws, thresholds_[static_cast<std::size_t>(pass)].get());
}

}  // namespace qn
