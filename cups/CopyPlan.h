// How the copies of a job are made, for any count the spooler accepts.
// Uncollated copies (each page N times in a row) are the engine's own as far
// as its resource file's Copies reaches; beyond that the filter sends each
// page N times itself. Collated copies (the whole document N times) are
// always the filter's: it keeps the job and sends it N times, the engine
// printing each page once (Collate ON).
#pragma once

#include <cstdint>
#include <string>

namespace qn::rastertoqx {

struct CopyPlan {
    long long nCopies = 1;       // copies of the document
    bool bCollated = false;      // the document is sent nCopies times
    int nEngineCopies = 1;       // the engine's Copies: each page this often in a row
    long long nPageRepeats = 1;  // the filter sends each page this often
    long long Passes() const { return bCollated ? nCopies : 1; }
    long long SheetsPerPage() const { return nEngineCopies * nPageRepeats; }
};

// The job's copies on the filter's command line: 1 to 2147483647, the range
// of IPP's copies. False for anything else.
bool ParseJobCopies(const char* pszText, int* copies);

// The plan from the job's count and the first page header's NumCopies (0:
// the job's count; 1: a renderer that made the copies itself). bJobKept says
// that the job is kept for collated copies; without it copies are uncollated.
// nEngineMaxCopies is the most the engine's Copies takes. False with a reason
// for a NumCopies no job can ask for.
bool PlanCopies(int nJobCopies, std::uint32_t nRasterCopies, bool bCollate, bool bJobKept,
                int nEngineMaxCopies, CopyPlan* plan, std::string* reason);

}  // namespace qn::rastertoqx
