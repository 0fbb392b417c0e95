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

// Report of the whole comparison; `identical` tells whether the dots, the
// page count and the setups all agree.
std::string CompareJobs(const Job& jobA, const std::vector<DecodedPage>& a, const Job& jobB,
                        const std::vector<DecodedPage>& b, bool& identical);

}  // namespace qn::inkview
