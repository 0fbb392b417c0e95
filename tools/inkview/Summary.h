// The per-page report of inkview: settings read from the page setup, the pass
// layout, blocks, paper feed, dot counts and coverage; as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "tools/inkview/DotModel.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview {

struct PageReport {
    const Page* pPage = nullptr;
    const DecodedPage* pDecoded = nullptr;
    std::vector<std::string> aImages;  // files written for the page
    DotShapes dotShapes;               // the dots of the simulated print
    bool bPrintModelled = false;       // false: no print picture was made
};

// The summary comes a page at a time, as the pages are decoded: a header
// with the job's page count, one part per page, and an end that gives the
// verdict on a cancelled job (nCancelledPage 0: the job is whole).
std::string TextSummaryHeader(const std::string& streamName, const Job& job, std::size_t nPages);
std::string TextPageSummary(const PageReport& rep);
std::string TextSummaryEnd(const std::string& streamName, int nCancelledPage);
std::string JsonSummaryHeader(const std::string& streamName, const Job& job, std::size_t nPages);
std::string JsonPageSummary(const PageReport& rep, bool bFirst);
// `error`: why decoding stopped after the pages written, empty when it did not.
std::string JsonSummaryEnd(bool bAnyPage, int nCancelledPage, const std::string& error);

// "cancelled inside page N: every command whole"
std::string CancelVerdict(int nPage);

// Share of the page's pixels that hold a dot of the ink, in percent.
double InkCoverage(const DecodedPage& page, int ink);

// Last line holding any dot, or -1 for a blank page.
int LastInkLine(const PageImage& image);

// The box of one ink's dots: columns x0 to x1 and lines y0 to y1, the ends
// exclusive; x1 is 0 when the ink has no dot.
struct InkBounds {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};
InkBounds InkBox(const PageImage& image, int ink);

}  // namespace qn::inkview
