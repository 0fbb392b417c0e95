// The hand-built job of the halftone tests.
#include "tests/halftone/HalftoneFixture.h"

#include <algorithm>

#include "engine/color/ColorLayout.h"
#include "engine/halftone/HalftoneMode.h"
#include "engine/halftone/ModeTables.h"
#include "engine/halftone/NoiseTable.h"
#include "engine/halftone/Quantizers.h"

namespace qn::test {

HalftoneJob::HalftoneJob(int width, int lines) {
    band_.nWidth = width;
    band_.nLines = lines;
    band_.nPixels = width * lines;
    band_.nLineBytes = width * 3;
    band_.nKind = kBandKindRgb;
    raster_.assign(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(lines), 255);
    band_.pData = band_.pDataCur = raster_.data();

    adjust_.resize(6 * kAdjustSize);
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < kAdjustSize; ++i)
            adjust_[static_cast<std::size_t>(t * kAdjustSize + i)] = static_cast<std::uint8_t>(i);
    lut_.assign(kLutValues, 0);
    inkCurves_.resize(4 * kExpandedSize);
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < kExpandedSize; ++v)
            inkCurves_[static_cast<std::size_t>(i * kExpandedSize + v)] =
                static_cast<std::uint16_t>(v);
    offsets_.assign(4 * kExpandedSize, 0);
    grayCurve_.assign(256, 0);

    ctx_.nColorMode = kColorModeColor;
    ctx_.pAdjustTables = adjust_.data();
    ctx_.pColorLut = lut_.data();
    ctx_.pInkCurves = inkCurves_.data();
    ctx_.pKOffsets = offsets_.data();
    ctx_.pGrayCurve = grayCurve_.data();
    // Four inks at 1023 each add up to exactly this limit, so no mix of values up to 1023 exceeds
    // it.
    ctx_.wInkLimit = 4 * 1023;
    ctx_.pHalftoneState = &state_;
    state_.pNoise = kNoiseTable.data();

    // Two entries for each of up to 4 x width output pixels, plus 8 of margin: a width of 128
    // gives 1032 entries.
    for (auto& line : errorLines_) line.assign(static_cast<std::size_t>(2 * 4 * width + 8), 0);
    ctx_.pErrorLineC = errorLines_[0].data();
    ctx_.pErrorLineM = errorLines_[1].data();
    ctx_.pErrorLineY = errorLines_[2].data();
    ctx_.pErrorLineK = errorLines_[3].data();
    bandLine_.assign(kBandLineSize, 0);
    ctx_.pBandLine = bandLine_.data();
    ctx_.wBandHeight = 512;
}

namespace {
void SetNode(std::uint16_t* node, int c, int m, int y, int k) {
    node[0] = static_cast<std::uint16_t>(c);
    node[1] = static_cast<std::uint16_t>(m);
    node[2] = static_cast<std::uint16_t>(y);
    node[3] = static_cast<std::uint16_t>(k);
}
}  // namespace

// The fill also overwrites the white node, which is then put back to 0. SetWhiteInk therefore has
// to come after SetInk, or its values are lost.
void HalftoneJob::SetInk(int c, int m, int y, int k) {
    for (std::size_t n = 0; n < lut_.size(); n += 4) SetNode(lut_.data() + n, c, m, y, k);
    SetWhiteInk(0, 0, 0, 0);
}

void HalftoneJob::SetWhiteInk(int c, int m, int y, int k) {
    // Each axis has nodes 0 to 16, so this is the corner where red, green and blue are all at
    // their highest.
    SetNode(lut_.data() + LutNode(16, 16, 16), c, m, y, k);
}

void HalftoneJob::SetGrayCurve(int value) {
    // Entry 0 is left out and keeps the 0 given by the constructor.
    std::fill(grayCurve_.begin() + 1, grayCurve_.end(), static_cast<std::uint16_t>(value));
}

// x1 and y1 are exclusive and nothing is clipped, so the rectangle must lie inside the band.
void HalftoneJob::FillRect(int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* p =
                raster_.data() +
                static_cast<std::size_t>(y) * static_cast<std::size_t>(band_.nLineBytes) +
                3 * static_cast<std::size_t>(x);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
}

void HalftoneJob::UseDiffusion(std::uint32_t key) {
    ctx_.nHalftoneMethod = kMethodDiffusion;
    ctx_.wPrintMode = static_cast<std::uint16_t>(key);
    ctx_.nMediaType = 4;  // no media adjustment of the key
    // The row load sees nothing but the context, so the method, print mode and medium have to be
    // stored before it.
    LoadModeRow(&ctx_);
}

void HalftoneJob::UseDither(std::uint32_t key) {
    ctx_.nHalftoneMethod = kMethodDither;
    ctx_.wPrintMode = static_cast<std::uint16_t>(key);
    LoadModeRow(&ctx_);
}

std::uint8_t HalftoneJob::Out(int line, int plane, std::size_t index) const {
    const std::size_t stride = ctx_.nPlaneStride;
    return bandLine_.at(static_cast<std::size_t>(line) * 4 * stride +
                        static_cast<std::size_t>(plane) * stride + index);
}

int HalftoneJob::Level(int line, int plane, int x) const {
    const int bits = static_cast<int>(ctx_.nBitsPerPixel);
    const int perByte = static_cast<int>(ctx_.nPixelsPerByte);
    const std::uint8_t byte = Out(line, plane, static_cast<std::size_t>(x / perByte));
    // The leftmost pixel sits in the highest bits. With 2 bits and 4 pixels per byte, x = 5 is the
    // second pixel of byte 1: shift by 8 - 2 x 2 = 4 and mask with 3.
    return (byte >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
}

void BinaryForwardThroughContext(HalftoneState* st) {
    QuantizeBinaryForward(st);
}
void BinaryBackwardThroughContext(HalftoneState* st) {
    QuantizeBinaryBackward(st);
}
void ForwardThroughContext(HalftoneState* st) {
    QuantizeForward(st);
}
void BackwardThroughContext(HalftoneState* st) {
    QuantizeBackward(st);
}
void WideForwardThroughContext(HalftoneState* st) {
    QuantizeWideForward(st);
}
void WideBackwardThroughContext(HalftoneState* st) {
    QuantizeWideBackward(st);
}

}  // namespace qn::test
