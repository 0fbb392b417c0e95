// The status lines of the CUPS filter on standard error, one write each.
#include "cups/StatusLines.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qn::rastertoqx {

namespace {

// Prefix, text and line feed in one write, so that the lines of the filter
// and of the engine (which shares standard error) never interleave. Longer
// texts are cut; a status line is one line.
__attribute__((format(printf, 2, 0))) void WriteLine(const char* pszPrefix, const char* pszFormat,
                                                     va_list args) {
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%s", pszPrefix);
    // vsnprintf keeps size - 1 characters; one byte more stays for the line feed.
    const std::size_t size = sizeof line - static_cast<std::size_t>(n) - 1;
    const int text = std::vsnprintf(line + n, size, pszFormat, args);
    if (text > 0) n += text < static_cast<int>(size) ? text : static_cast<int>(size) - 1;
    for (int i = 0; i < n; ++i) {
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    }
    line[n++] = '\n';
    const char* p = line;
    while (n > 0) {
        const ssize_t written = write(STDERR_FILENO, p, static_cast<std::size_t>(n));
        if (written <= 0) return;  // nobody listens; nothing else to do
        p += written;
        n -= static_cast<int>(written);
    }
}

}  // namespace

void ReportErrorLine(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine("ERROR: ", pszFormat, args);
    va_end(args);
}

void ReportWarningLine(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine("WARNING: ", pszFormat, args);
    va_end(args);
}

void ReportInfoLine(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine("INFO: ", pszFormat, args);
    va_end(args);
}

void ReportDebugLine(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WriteLine("DEBUG: rastertoqx: ", pszFormat, args);
    va_end(args);
}

void ReportSheet(long long nSheet) {
    char line[48];
    const int n = std::snprintf(line, sizeof line, "PAGE: %lld 1\n", nSheet);
    if (write(STDERR_FILENO, line, static_cast<std::size_t>(n)) < 0) return;
}

}  // namespace qn::rastertoqx
