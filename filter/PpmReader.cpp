// The page header: "P6", width, height and maxval, each token ended by
// exactly one whitespace byte; comments may follow a separator. The numbers
// are only traced: the raster size comes from the paper information.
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

int TokenNumber(const char* token) {
    return static_cast<int>(std::strtol(token, nullptr, 10));
}

}  // namespace

int ReadPpmHeader(InputStream* stream) {
    std::array<char, kTokenSize> token{};
    std::size_t length = 0;
    bool clearToken = true;
    bool inComment = false;
    bool anyByte = false;
    HeaderState state = HeaderState::Magic;
    int width = 0;
    int height = 0;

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
                case HeaderState::MaxVal:
                    DebugTrace("PPM Header:width(%d) length(%d) maxColor(%d)\n", width, height,
                               TokenNumber(token.data()));
                    return 0;
            }
            clearToken = true;
            continue;
        }
        if (length == kTokenSize - 1) return -1;  // no header token is that long
        token[length++] = static_cast<char>(c);
    }
}

}  // namespace qn
