// Job records for the tests of the job setup and the command stream: the A4
// job as the settings loader fills it from the paper information's A4 line
// (4760 by 6779 dots at 600 dpi: 603 by 841 pt), at any resolution.
#pragma once

#include <cstdint>

#include "engine/setup/JobInfo.h"

namespace qn::test {

inline constexpr int kA4Width600 = 4760;
inline constexpr int kA4Height600 = 6779;

// The A4 job at resolution index `nResolution` (0 Draft .. 5 Highest): the
// image scaled to 150 dpi at Draft and 300 dpi at Fast, the margins of 14
// and 16 pt, none for borderless paper at Draft.
inline JobInfo A4JobInfo(int nResolution = 2, bool bBorderless = false) {
    JobInfo job{};
    job.nResolution = static_cast<std::int16_t>(nResolution);
    job.bBorderless = bBorderless ? 1 : 0;
    job.nPaperWidthPt = 603;
    job.nPaperHeightPt = 841;
    const int divisor = nResolution == 0 ? 4 : nResolution == 1 ? 2 : 1;
    job.nImageWidth = static_cast<std::int16_t>(kA4Width600 / divisor);
    job.nImageHeight = static_cast<std::int16_t>(kA4Height600 / divisor);
    const bool noMargins = bBorderless && nResolution == 0;
    job.nMarginTopPt = noMargins ? 0 : 14;
    job.nMarginLeftPt = noMargins ? 0 : 16;
    job.nPrintBottomPt = static_cast<std::int16_t>(job.nPaperHeightPt - job.nMarginTopPt);
    job.nPrintRightPt = static_cast<std::int16_t>(job.nPaperWidthPt - job.nMarginLeftPt);
    job.nLineBytes = job.nImageWidth * 3;
    return job;
}

}  // namespace qn::test
