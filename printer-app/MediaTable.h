// The papers of the family as IPP media: each bordered paper under its PWG
// name with the margins its printable area leaves on the sheet, and, where
// the family has a borderless twin, the same size once more with margins of
// 0. A job's media (a name, or a size with margins) finds its paper here.
#pragma once

#include <span>
#include <string>

#include "family/Family.h"

namespace qn::papp {

// Lengths in hundredths of a millimetre, as IPP counts them.
struct MediaMargins {
    int nLeft = 0;
    int nRight = 0;
    int nTop = 0;
    int nBottom = 0;
    bool IsZero() const { return nLeft == 0 && nRight == 0 && nTop == 0 && nBottom == 0; }
};

struct MediaEntry {
    const family::Paper* pPaper;  // the PaperType the engine prints
    const char* pszPwgName;       // "iso_a4_210x297mm"
    int nWidth = 0;               // the sheet, hundredths of a millimetre
    int nLength = 0;
    MediaMargins margins;  // all 0 for a borderless paper
    bool bBorderless = false;
};

// Every entry: the bordered papers in setting order, each followed by its
// borderless twin if it has one.
std::span<const MediaEntry> MediaEntries();

// The bordered entry of a PWG name, or null.
const MediaEntry* FindMedia(const std::string& pwgName);

// The entry a job's media names: by its PWG name, else by its size (within
// 1 mm either way); borderless when every margin asked for is 0 and the
// paper has a borderless twin. Null when the printer has no such paper.
const MediaEntry* MatchMedia(const std::string& pwgName, int nWidth, int nLength,
                             const MediaMargins& margins);

// The largest margins of any bordered paper: what the framework assumes for
// a paper named without margins, so that a picture it fits inside them
// lies inside every paper's printable area.
MediaMargins LargestMargins();

}  // namespace qn::papp
