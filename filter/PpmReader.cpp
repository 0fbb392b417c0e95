// The page header: "P6", width, height and maxval, each token ended by
// exactly one whitespace byte; comments may follow a separator. The numbers
// tell the driver how many raster bytes the page has, so that the stream
// stays in step whatever size the page was rendered at.
#include "filter/PpmReader.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "filter/InputStream.h"
#include "src_header/qnfiletool.h"

namespace qn {

namespace {

constexpr std::size_t kTokenSize = 71;  // 70 characters and the terminating zero

enum class HeaderState { Magic, Width, Height, MaxVal };

bool IsPpmSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int64_t TokenNumber(const char* token) {
    return std::strtoll(token, nullptr, 10);
}

}  // namespace

int ReadPpmHeader(InputStream* stream, PpmHeader* pHeader) {
    std::array<char, kTokenSize> token{};
    std::size_t length = 0;
    bool clearToken = true;
    bool inComment = false;
    bool anyByte = false;
    HeaderState state = HeaderState::Magic;
    std::int64_t width = 0;
    std::int64_t height = 0;

    for (;;) {
        if (clearToken) {
            token.fill('\0');
            length = 0;
            clearToken = false;
        }
        const int c = ReadInputByte(stream);
        if (c < 0) return anyByte ? -1 : 1;
        anyByte = true;
        if (inComment) {
            if (c == '\n' || c == '\r') inComment = false;
            continue;
        }
        if (length == 0 && c == '#') {
            inComment = true;
            continue;
        }
        if (IsPpmSpace(c)) {
            if (length == 0) return -1;  // separators are exactly one byte
            switch (state) {
                case HeaderState::Magic:
                    if (length != 2 || std::strcmp(token.data(), "P6") != 0) return -1;
                    state = HeaderState::Width;
                    break;
                case HeaderState::Width:
                    width = TokenNumber(token.data());
                    state = HeaderState::Height;
                    break;
                case HeaderState::Height:
                    height = TokenNumber(token.data());
                    state = HeaderState::MaxVal;
                    break;
                case HeaderState::MaxVal: {
                    const std::int64_t maxval = TokenNumber(token.data());
                    DebugTrace("PPM Header:width(%lld) length(%lld) maxColor(%lld)\n",
                               static_cast<long long>(width), static_cast<long long>(height),
                               static_cast<long long>(maxval));
                    if (pHeader != nullptr) *pHeader = PpmHeader{width, height, maxval};
                    return 0;
                }
            }
            clearToken = true;
            continue;
        }
        if (length == kTokenSize - 1) return -1;  // no header token is that long
        token[length++] = static_cast<char>(c);
    }
}

const char* PpmHeaderFault(const PpmHeader& header) {
    if (header.nMaxVal != 255) return "only 8-bit pages (maxval 255) can be printed";
    if (header.nWidth <= 0 || header.nHeight <= 0)
        return "a page needs at least one pixel and line";
    std::int64_t lineBytes = 0;
    std::int64_t pageBytes = 0;
    if (__builtin_mul_overflow(header.nWidth, std::int64_t{3}, &lineBytes) ||
        __builtin_mul_overflow(lineBytes, header.nHeight, &pageBytes)) {
        return "its raster is too large to count";
    }
    return nullptr;
}

}  // namespace qn
