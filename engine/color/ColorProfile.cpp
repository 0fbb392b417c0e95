// Colour profile files: the tag numbers of the current settings, the file of
// the current media and reading its colour table and curve set.
#include "engine/color/ColorProfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "PrinterRoot.h"
#include "engine/color/ColorLayout.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/PrintModeTraits.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

constexpr std::array<const char*, kProfileCount> kProfileFileNames = {
    "qnio06a.qcm",  "qnio06aa.qcm", "qnio06ab.qcm", "qnio06ac.qcm",
    "qnio06ad.qcm", "qnio06ae.qcm", "qnio06af.qcm", "qnio06ag.qcm",
};

// Media part M and class part c of the tag numbers, by media family.
struct MediaTagRow {
    std::uint32_t nMediaPart;
    std::array<std::uint32_t, 7>
        aClassPart;  // classes 0x100, 0x200, 0x300, 0x500, 0x600, 0x700, other
};

constexpr std::array<std::uint32_t, 7> kPaperClassParts = {2, 2, 2, 3, 4, 6, 3};
constexpr std::array<std::uint32_t, 7> kFilmClassParts = {2, 2, 2, 3, 3, 3, 2};
constexpr std::array<std::uint32_t, 7> kPlainClassParts = {0, 1, 2, 3, 3, 3, 2};

MediaTagRow MediaTagRowFor(int nMedia) {
    switch (nMedia) {
        case 1:
            return {0x100, kPaperClassParts};
        case 3:
        case 13:
            return {0x200, kPaperClassParts};
        case 9:
            return {0x300, kPaperClassParts};
        case 10:
            return {0x400, kPaperClassParts};
        case 11:
            return {0x500, kPaperClassParts};
        case 4:
        case 5:
            return {0x600, kFilmClassParts};
        case 8:
            return {0x700, kPlainClassParts};
        default:
            return {0x000, kPlainClassParts};
    }
}

int ClassColumn(std::uint16_t wPrintMode) {
    switch (ModeClass(wPrintMode)) {
        case kClassDraft:
            return 0;
        case kClassFast:
            return 1;
        case kClassNormal:
            return 2;
        case kClassFine:
            return 3;
        case kClassPhoto:
            return 4;
        case kClassHighest:
            return 5;
        default:
            return 6;
    }
}

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ProfileFile = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* file, long offset, void* dst, std::size_t size) {
    if (std::fseek(file, offset, SEEK_SET) != 0 || std::ftell(file) != offset) return false;
    return std::fread(dst, 1, size, file) == size;
}

// Finds the first directory entry of `tag`; its data offset and size.
bool FindTag(std::FILE* file, std::uint32_t nCount, std::uint32_t tag, std::uint32_t* offset,
             std::uint32_t* size) {
    if (std::fseek(file, kProfileDirectoryOffset, SEEK_SET) != 0) return false;
    for (std::uint32_t n = 0; n < nCount; ++n) {
        std::array<std::uint8_t, kProfileDirEntrySize> entry{};
        // A directory that ends early simply does not hold the tag.
        if (std::fread(entry.data(), 1, entry.size(), file) != entry.size()) return false;
        if (Be32(entry.data()) == tag) {
            *offset = Be32(entry.data() + 4);
            *size = Be32(entry.data() + 8);
            return true;
        }
    }
    return false;
}

// Reads `count` little-endian 16-bit values into dst, in host order. A file
// that ends inside the table is rejected like any other damaged file.
bool ReadLe16Values(std::FILE* file, std::uint16_t* dst, std::size_t count) {
    auto* bytes = reinterpret_cast<unsigned char*>(dst);
    if (std::fread(bytes, 2, count, file) != count) return false;
    for (std::size_t n = 0; n < count; ++n) {
        const unsigned char lo = bytes[2 * n];
        const unsigned char hi = bytes[2 * n + 1];
        dst[n] = static_cast<std::uint16_t>(lo | (hi << 8));
    }
    return true;
}

// Reads one tag: positions at its data, reads the header, then the values.
bool ReadTag(std::FILE* file, std::uint32_t offset, std::uint8_t* header, std::uint16_t* dst,
             std::size_t count) {
    if (offset > 0x7FFFFFFFu) return false;
    return ReadAt(file, static_cast<long>(offset), header, kProfileTagHeaderSize) &&
           ReadLe16Values(file, dst, count);
}

}  // namespace

const char* ProfileFileName(int nIndex) {
    if (nIndex < 0 || nIndex >= kProfileCount) return nullptr;
    return kProfileFileNames[static_cast<std::size_t>(nIndex)];
}

int ProfileIndexForMedia(const EngineContext* ctx) {
    switch (ctx->nMediaType) {
        case 1:
            return 1;
        case 3:
        case 13:
            return 2;
        case 9:
            return 3;
        case 10:
            return 4;
        case 11:
            return 5;
        case 4:
        case 5:
            return 6;
        case 8:
            return 7;
        default:
            return ctx->bSlowDrying == 1 ? 7 : 0;
    }
}

void SelectProfileTags(EngineContext* ctx, int nRendering) {
    const int nMedia = MediaTypeWithSlowDrying(ctx->nMediaType, ctx->bSlowDrying);
    const MediaTagRow row = MediaTagRowFor(nMedia);
    const std::uint32_t c = row.aClassPart[static_cast<std::size_t>(ClassColumn(ctx->wPrintMode))];

    std::uint32_t k = 1;  // vivid
    if (ctx->bColorMatch == 0 && ctx->nDocumentType == kDocumentCustom) {
        k = 0;  // colour matching off
    } else if (nRendering == 1) {
        k = 2;  // natural
    }

    const std::uint32_t base = row.nMediaPart + 16 * k + c;
    std::uint32_t lutTag = 0x8000 + base;
    // The dither tables of the low classes have their own tags, except the
    // vivid ones of film media, which share the diffusion table.
    const bool filmVivid = IsFilmMedia(nMedia) && k == 1;
    const bool ditherTables =
        ctx->pHalftoneMethod != nullptr && ctx->pHalftoneMethod->bDitherColourTables;
    if (ditherTables && c <= 2 && !filmVivid) lutTag += 0x30;
    ctx->nLutTag = lutTag;
    ctx->nCurveTag = 0xC000 + base;
}

int FormatProfilePath(char* buf, std::size_t size, const char* pszModel, int nIndex) {
    const char* name = ProfileFileName(nIndex);
    if (name == nullptr || size == 0) return 0;
    std::memset(buf, 0, size);
    const int n = std::snprintf(buf, size, "%s/%s/inf/%s", kPrinterRoot, pszModel, name);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        // A root and model name too long for the path buffer: no profile.
        std::memset(buf, 0, size);
        return 0;
    }
    return 1;
}

int LoadColorProfile(EngineContext* ctx, int nIndex) {
    std::array<char, kProfilePathSize> path{};
    if (!FormatProfilePath(path.data(), path.size(), GetRcInfo()->szModel, nIndex)) return 0;
    return ReadProfileTables(ctx, path.data());
}

int ReadProfileTables(EngineContext* ctx, const char* pszPath) {
    ProfileFile file(std::fopen(pszPath, "rb"));
    if (!file) return 0;

    std::array<std::uint8_t, 4> version{};
    if (!ReadAt(file.get(), kProfileVersionOffset, version.data(), version.size())) return 0;
    if (version[0] != 0x02 || version[1] != 0x00) return 0;

    std::array<std::uint8_t, 4> countBytes{};
    if (!ReadAt(file.get(), kProfileCountOffset, countBytes.data(), countBytes.size())) return 0;
    const std::uint32_t nCount = Be32(countBytes.data());
    if (nCount == 0) return 0;

    std::array<std::uint8_t, kProfileTagHeaderSize> header{};
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    if (!FindTag(file.get(), nCount, ctx->nLutTag, &offset, &size) || size != kLutTagSize) return 0;
    if (!ReadTag(file.get(), offset, header.data(), ctx->pProfileLut, kLutValues)) return 0;
    // Device values index the 1024-entry curves: a table holding anything
    // larger would make the ink stages read past them.
    if (std::any_of(ctx->pProfileLut, ctx->pProfileLut + kLutValues,
                    [](std::uint16_t v) { return v > kInkFull; })) {
        return 0;
    }

    if (!FindTag(file.get(), nCount, ctx->nCurveTag, &offset, &size) || size != kCurveTagSize)
        return 0;
    if (!ReadTag(file.get(), offset, header.data(), ctx->pCurveSet, kCurveSetValues)) return 0;
    ctx->wInkLimit =
        static_cast<std::uint16_t>(header[kInkLimitOffset] | (header[kInkLimitOffset + 1] << 8));
    return 1;
}

}  // namespace qn
