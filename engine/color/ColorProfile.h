// Colour profile files: one per media family in the model's "inf" directory,
// holding a colour table and a curve set for every class, rendering and
// halftoning method, each as a numbered tag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

struct EngineContext;

inline constexpr int kProfileCount = 8;

// File name of profile index nIndex (0..7), null outside that range.
const char* ProfileFileName(int nIndex);

// Profile index of the current media (and slow drying).
int ProfileIndexForMedia(const EngineContext* ctx);

// Sets nLutTag and nCurveTag for nRendering (1 natural, 2 vivid).
void SelectProfileTags(EngineContext* ctx, int nRendering);

// Forms "<root>/<model>/inf/<file>" in buf; 0 when it does not fit.
int FormatProfilePath(char* buf, std::size_t size, const char* pszModel, int nIndex);

// Reads profile nIndex of the current model; 1 when both tables were read.
int LoadColorProfile(EngineContext* ctx, int nIndex);

// Reads the colour table into pProfileLut and the curve set into pCurveSet,
// and sets wInkLimit; 1 when both tables were read, else 0.
int ReadProfileTables(EngineContext* ctx, const char* pszPath);

// Layout of a profile file.
inline constexpr long kProfileVersionOffset = 8;
inline constexpr long kProfileCountOffset = 128;
inline constexpr long kProfileDirectoryOffset = 132;
inline constexpr std::size_t kProfileDirEntrySize = 12;
inline constexpr std::size_t kProfileTagHeaderSize = 32;
inline constexpr std::uint32_t kLutTagSize = 39336;   // header + 19652 values
inline constexpr std::uint32_t kCurveTagSize = 4640;  // header + 2304 values
inline constexpr std::size_t kInkLimitOffset = 12;    // in the curve tag's header
inline constexpr std::size_t kProfilePathSize = 128;

}  // namespace qn
