// Page-by-page, ink-by-ink comparison of two decoded jobs.
#pragma once

#include <string>
#include <vector>

#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

struct InkDifference {
    std::uint64_t nPixels = 0;  // pixels whose dot level differs
    int nFirstLine = -1;        // first differing pixel, in reading order
    int nFirstColumn = -1;
    int nLevelA = 0, nLevelB = 0;  // levels there
    std::uint64_t nDotsA = 0, nDotsB = 0;
};

// Compares one ink of two pages; pixels outside either image count as blank.
InkDifference CompareInk(const PageImage& a, const PageImage& b, int ink);

// The comparison is reported a page at a time, so that only one page of
// each stream is held. Each part clears `identical` where the streams differ.
std::string ComparePageCounts(std::size_t nPagesA, std::size_t nPagesB, bool& identical);
// One page of each stream: their setups, pass layouts and the dots of every ink.
std::string ComparePages(const Page& pa, const DecodedPage& a, const Page& pb, const DecodedPage& b,
                         bool& identical);
std::string CompareVerdict(bool identical);

}  // namespace qn::inkview
