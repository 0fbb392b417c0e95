// Lines of moving thresholds drawn ahead of the quantizers. Before every draw
// both indexes wrap to the table; the primary one then moves one entry, the
// secondary one only when the primary entry opened a random threshold. So
// draw j of a run from (I, Q) reads primary entry (I + j) mod 1024, and the
// k-th random threshold of the run is secondary entry (Q + k) mod 1024:
// everything but the few gated draws is the fixed threshold.
#include "engine/halftone/DiffusionNoise.h"

#include <algorithm>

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
    for (int i = 0; i < kNoiseSize; ++i) {
        const int random = 2 * noise[i] + quantize_detail::kRandomThresholdBase;
        aNarrow[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::clamp(random, quantize_detail::kFixedThreshold, quantize_detail::kThresholdLimit));
        aWide[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(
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
                            std::int16_t* d) {
    if (count <= 0) return at;
    std::fill_n(d, count, static_cast<std::int16_t>(quantize_detail::kFixedThreshold));
    const std::int16_t* random = wide ? n.aWide.data() : n.aNarrow.data();
    const int first = at.index & kNoiseMask;
    int gates = 0;
    if (n.nGates > 0) {
        // Gated draws in order: gate m of the table, in the cycle that
        // starts `base` draws before the run's first draw.
        int m = n.aOpenBefore[static_cast<std::size_t>(first)];
        int base = -first;
        for (;;) {
            if (m == n.nGates) {
                m = 0;
                base += kNoiseSize;
            }
            const int j = n.aGates[static_cast<std::size_t>(m)] + base;
            if (j >= count) break;
            d[j] = random[(at.index2 + gates) & kNoiseMask];
            ++gates;
            ++m;
        }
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
