// The error reporter shared by inkfilter and inkconfig, and the debug trace.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "src_header/SettingsAssert.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// One message per code. A code with an argument form prints
// pszArgPrefix, the argument, pszArgSuffix; without one, pszPlain is printed
// whatever the argument is. Codes 6 to 8 have no plain form: their callers
// always name the paper or the model. The texts stay exactly as they are,
// spacing included (" :" before most suffixes, ": " before two): scripts and
// spoolers match them.
struct ErrorMessage {
    const char* pszPlain;
    const char* pszArgPrefix;
    const char* pszArgSuffix;
};

constexpr ErrorMessage kMessages[] = {
    /* 0 ERR_NONE */ {nullptr, nullptr, nullptr},
    /* 1 ERR_OPEN_FILE */ {"Error: cannot open file !!\n", "Error: ", " :cannot open file !!\n"},
    /* 2 ERR_INVALID_OPTION */ {"Error: invalid option !!\n", "Error: ", " :invalid option !!\n"},
    /* 3 ERR_EXCEPTION */ {"Error: exception handling !!\n", nullptr, nullptr},
    /* 4 ERR_NO_SECTION */ {"Error: section not found !!\n", nullptr, nullptr},
    /* 5 ERR_PRINTER_NAME */ {"Error: invalid printer name at rc-file !!\n", nullptr, nullptr},
    /* 6 ERR_PAPERINF_FORMAT */
    {nullptr, "Error: ", " :invalid format found in paperinf !!\n"},
    /* 7 ERR_PAPER_NOT_FOUND */ {nullptr, "Error: ", ": paper info not found in paperinf !!\n"},
    /* 8 ERR_MODEL_UNSUPPORTED */ {nullptr, "Error: ", ": this model is not supported !!\n"},
    /* 9 ERR_NO_MEMORY */ {"Error: memory allocation failed !!\n", nullptr, nullptr},
    /* 10 ERR_PRINT_PHASE */ {"Error: error occurred at print phase !!\n", nullptr, nullptr},
    /* 11 ERR_PROHIBITED */
    {"Error: prohibited item is selected !!\n", "Error: ", " :prohibited item is selected !!\n"},
    /* 12 ERR_OUT_OF_RANGE */
    {"Error: out of setting range !!\n", "Error: ", " :out of setting range !!\n"},
};
static_assert(std::size(kMessages) == ERR_OUT_OF_RANGE + 1, "one message row per error code");

}  // namespace

// Writes the fixed message of `code` to standard error and gives the code back,
// so that a caller reports and returns in one step.
int ReportError(int code, const char* arg) {
    if (code < 0 || code >= static_cast<int>(std::size(kMessages))) {
        return code;
    }
    const ErrorMessage& message = kMessages[code];
    const bool bArgForm =
        message.pszArgPrefix != nullptr && (arg != nullptr || message.pszPlain == nullptr);
    if (bArgForm) {
        std::fputs(message.pszArgPrefix, stderr);
        std::fputs(arg != nullptr ? arg : "", stderr);
        std::fputs(message.pszArgSuffix, stderr);
    } else if (message.pszPlain != nullptr) {
        std::fputs(message.pszPlain, stderr);
    }
    return code;
}

// Trace calls stay in the code as documentation of the steps; they print nothing.
int DebugTrace(const char* format, ...) {
    static_cast<void>(format);
    return 0;
}

[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, expression);
    std::abort();
}

}  // namespace qn
