// The settings of a fuzzed job, taken from control bytes at the front of the
// input: every selection item's value, the numerical items, and a printable
// size within limits, written as a resource file and a paper-information
// file that the filter's own loader then reads.
#pragma once

#include "engine/setup/JobInfo.h"
#include "fuzz/FuzzSupport.h"

namespace qn::fuzz {

inline constexpr std::size_t kJobControlBytes = 24;  // 14 selections, 6 numbers, 2 sizes

struct JobLimits {
    int nMaxWidth600;  // printable size in 600-dpi dots, at most
    int nMaxHeight600;
    int nMaxCopies;
};

// Fills `job` as the filter's entry does, from the control bytes at the
// front of the input, and makes the rest of the input its page stream;
// false when the loader refused the settings.
bool PrepareFuzzJob(const std::uint8_t* data, std::size_t size, const JobLimits& limits,
                    JobInfo* job);

// TMPDIR for the spool files of copies, and for a job through the engine
// standard output to nowhere: what the targets' LLVMFuzzerInitialize does.
void InitializeFuzzJobs(bool bDiscardOutput);

}  // namespace qn::fuzz
