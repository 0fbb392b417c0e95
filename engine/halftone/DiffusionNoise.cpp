// Lines of moving thresholds drawn ahead of the quantizers. Before every draw
// both indexes wrap to the table; the primary one then moves one entry, the
// secondary one only when the primary entry opened a random threshold. So
// draw j of a run from (I, Q) reads primary entry (I + j) mod 1024, and the
// k-th random threshold of the run is secondary entry (Q + k) mod 1024:
// everything but the few gated draws is the fixed threshold.
#include "engine/halftone/DiffusionNoise.h"

#include <algorithm>
#include <cstring>

#include "engine/halftone/Quantizers.h"

namespace qn {

namespace {

bool Opens(const DiffusionNoise& n, int p) {
    return n.pNoise[p] > kNoiseGateLimit;
}

// The cursors after `count` draws that met `gates` random thresholds.
NoiseCursors CursorsAfter(const DiffusionNoise& n, NoiseCursors at, int count, int gates) {
    if (count <= 0) return at;
    const int last = (at.index + count - 1) & kNoiseMask;
    const int opened = Opens(n, last) ? 1 : 0;
    return {last + 1, ((at.index2 + gates - opened) & kNoiseMask) + opened};
}

}  // namespace

DiffusionNoise::DiffusionNoise(const std::int16_t* noise) : pNoise(noise), nGates(0) {
    // Twice the excess over the fixed threshold.
    auto kept = [](int d) {
        return static_cast<std::int16_t>(2 * (d - quantize_detail::kFixedThreshold));
    };
    for (int i = 0; i < kNoiseSize; ++i) {
        const int random = 2 * noise[i] + quantize_detail::kRandomThresholdBase;
        const auto at = static_cast<std::size_t>(i);
        aNarrow[at] = aNarrow[at + kNoiseSize] = kept(
            std::clamp(random, quantize_detail::kFixedThreshold, quantize_detail::kThresholdLimit));
        aWide[at] = aWide[at + kNoiseSize] = kept(std::clamp(
            random, quantize_detail::kFixedThreshold, quantize_detail::kWideThresholdLimit));
        aOpenBefore[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(nGates);
        if (noise[i] > kNoiseGateLimit)
            aGates[static_cast<std::size_t>(nGates++)] = static_cast<std::int16_t>(i);
    }
    aOpenBefore[kNoiseSize] = static_cast<std::int16_t>(nGates);
}

const DiffusionNoise& DiffusionNoise::Standard() {
    static const DiffusionNoise standard(kNoiseTable.data());
    return standard;
}

NoiseCursors DrawThresholds(const DiffusionNoise& n, bool wide, NoiseCursors at, int count,
                            std::int16_t* e) {
    if (count <= 0) return at;
    std::memset(e, 0, static_cast<std::size_t>(count) * sizeof *e);  // the fixed threshold
    const std::int16_t* random = wide ? n.aWide.data() : n.aNarrow.data();
    const int first = at.index & kNoiseMask;
    int gates = 0;
    // Draw j reads the table at (first + j) mod 1024: the draws go round the
    // table in turns, and turn t has draw base + p at table position p. The
    // gates of a turn take consecutive random thresholds (at most a table's
    // worth, so the doubled table holds them without wrapping).
    for (int base = -first; base < count; base += kNoiseSize) {
        const int lo = std::max(0, -base);
        const int hi = std::min(kNoiseSize, count - base);
        const int m0 = n.aOpenBefore[static_cast<std::size_t>(lo)];
        const int m1 = n.aOpenBefore[static_cast<std::size_t>(hi)];
        const std::int16_t* next = random + ((at.index2 + gates) & kNoiseMask) - m0;
        for (int m = m0; m < m1; ++m) e[n.aGates[static_cast<std::size_t>(m)] + base] = next[m];
        gates += m1 - m0;
    }
    return CursorsAfter(n, at, count, gates);
}

NoiseCursors AdvanceCursors(const DiffusionNoise& n, NoiseCursors at, int count) {
    if (count <= 0) return at;
    const int first = at.index & kNoiseMask;
    const int rest = count % kNoiseSize;
    int gates = (count / kNoiseSize) * n.nGates;
    const auto before = [&n](int p) { return int{n.aOpenBefore[static_cast<std::size_t>(p)]}; };
    if (first + rest <= kNoiseSize)
        gates += before(first + rest) - before(first);
    else
        gates += (n.nGates - before(first)) + before(first + rest - kNoiseSize);
    return CursorsAfter(n, at, count, gates);
}

}  // namespace qn
