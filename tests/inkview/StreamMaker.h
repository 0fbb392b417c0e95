// Test jobs made by the project's own command senders, row routers and
// encoder, with the dots that went into them kept for comparison.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qn::inkview::test {

using Bytes = std::vector<std::uint8_t>;

// The halftoned output lines of one page: four planes C, M, Y, K of
// nRowBytes per line, as the line kernels would leave them.
struct DotPage {
    int nLines = 0;
    int nRowBytes = 0;
    int nBitsPerPixel = 1;
    std::array<Bytes, 4> aPlane;

    int Width() const { return nRowBytes * 8 / nBitsPerPixel; }
    std::uint8_t* Row(int ink, int line) {
        return aPlane[static_cast<std::size_t>(ink)].data() +
               static_cast<std::size_t>(line) * nRowBytes;
    }
    const std::uint8_t* Row(int ink, int line) const {
        return aPlane[static_cast<std::size_t>(ink)].data() +
               static_cast<std::size_t>(line) * nRowBytes;
    }
    void SetDot(int ink, int line, int x, int level);
};

struct JobSpec {
    std::uint16_t wPrintMode = 0x300;
    std::uint8_t nRasterMethod = 0;
    std::int16_t nMediaType = 0;
    bool bMirror = false;
    int nWidth = 40;                   // source pixels per line
    int nSourceLines = 100;            // source lines per page
    bool bHoldBack = false;            // page buffering of draft A4 and Letter pages
    std::int32_t nPrintBottom = 6874;  // 600-dpi dots; sets where a held tail starts
};

// Row bytes of a job, as the raster output computes them.
int RowBytesOf(const JobSpec& spec);

// An empty page of the job's geometry.
DotPage BlankPage(const JobSpec& spec);

// Fills a page: a dot of each level at every corner of every ink, stripes,
// or random dots in the middle of the page (the seed picks them).
void AddCorners(DotPage& page);
void AddStripes(DotPage& page);
void AddRandomDots(DotPage& page, unsigned seed, int firstLine, int lastLine);

// The whole job's bytes: preamble, then for every page its setup, its bands
// in chunks through the raster output, the page end and a form feed, then
// the final reset. Black-only modes print only the K plane.
Bytes MakeJob(const JobSpec& spec, const std::vector<DotPage>& pages);

// Mirrored copy of a page, as mirror printing sends its rows.
DotPage Mirrored(const DotPage& page, std::uint16_t wPrintMode);

}  // namespace qn::inkview::test
