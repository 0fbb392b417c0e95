// Status lines for the spooler on standard error: "ERROR: " with a reason a
// user can act on, "WARNING: " for what was left out of a job that printed,
// "INFO: " for progress, "DEBUG: " for the rest of the job's story, "PAGE: n
// 1" per printed sheet. Each line leaves in one write.
#pragma once

namespace qn::rastertoqx {

void ReportErrorLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void ReportWarningLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void ReportInfoLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void ReportDebugLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void ReportSheet(long long nSheet);

}  // namespace qn::rastertoqx
