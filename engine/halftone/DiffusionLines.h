// What the error diffusion's fast pass reads of a source line, prepared before
// the line is halftoned: its runs of one colour with their ink amounts, and
// the moving thresholds of its pass (two passes for the doubled kernel). None
// of it depends on the error of earlier pixels, so the band pipeline can
// prepare lines on other threads while the kernel works through the ones
// before them (LinePreparations); a kernel without them prepares its lines
// itself, with the same functions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/color/InkConverter.h"
#include "engine/halftone/DiffusionNoise.h"

namespace qn {

struct EngineContext;

// A run of input pixels of one colour.
struct ColourRun {
    std::int32_t nStart;                  // first input column
    std::array<std::int16_t, 4> aAmount;  // ink amounts K, C, M, Y of the colour
    std::array<std::int16_t, 4> aFloor;   // their error floors
    bool bWhite;                          // paper white (whose amounts a kernel call
                                          // only uses once it has met another colour)
};

// A colour as the error diffusion keeps it (the form its colour converter
// caches): the ink amounts in the halftone state's order K, C, M, Y, and the
// error floor of each.
struct DiffusionInk {
    std::array<std::int16_t, 4> aAmount;
    std::array<std::int16_t, 4> aFloor;
    static DiffusionInk From(const InkAmounts& cmyk);
};

// One source line prepared for the fast pass. The memory is kept and grown.
class PreparedLine {
  public:
    // Room for `inputs` input columns and `draws` draws in each of `passes`
    // passes (1 or 2); false when the memory cannot be had.
    bool Reserve(int inputs, int draws, int passes);

    // Runs of one colour of the line's columns [startX, startX + countX).
    void FindRuns(const EngineContext* ctx, const std::uint8_t* pixels, int startX, int countX,
                  InkConverter<DiffusionInk>& converter);
    // The thresholds of pass `pass` (0, or 1 for the doubled kernel's second
    // pass) from the cursors `start`, as DrawThresholds keeps them for the
    // pass's test.
    void DrawPass(int pass, const DiffusionNoise& noise, bool wide, NoiseCursors start, int draws);

    int StartX() const { return startX_; }
    int CountX() const { return countX_; }
    const ColourRun* Runs() const { return runs_.get(); }
    int RunCount() const { return runCount_; }
    int End() const { return end_; }  // the column after the last run
    const std::int16_t* Thresholds(int pass) const { return thresholds_[pass].get(); }
    NoiseCursors Start(int pass) const { return start_[pass]; }
    NoiseCursors After(int pass) const { return after_[pass]; }

  private:
    std::unique_ptr<ColourRun[]> runs_;
    int runCapacity_ = 0;
    int runCount_ = 0;
    int end_ = 0;
    int startX_ = 0;
    int countX_ = -1;
    std::array<std::unique_ptr<std::int16_t[]>, 2> thresholds_;
    std::array<int, 2> drawCapacity_{};
    std::array<NoiseCursors, 2> start_{};
    std::array<NoiseCursors, 2> after_{};
};

// Lines of the current band prepared ahead of the kernel (handed to it in its
// KernelContext). Find returns the prepared line `source` of the band when it
// holds the runs of columns [startX, startX + countX) and, for each pass,
// thresholds drawn from the cursors the kernel stands at; it waits for a line
// that is being prepared. Null: the kernel prepares the line itself.
class LinePreparations {
  public:
    virtual ~LinePreparations() = default;
    virtual const PreparedLine* Find(int source, int startX, int countX) = 0;
};

}  // namespace qn
