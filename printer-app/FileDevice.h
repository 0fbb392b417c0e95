// The file device, for trying the printers without one: "file:///path" to
// a file (which then holds the last job's printer stream) or to a character
// device, or "file:///directory" for one file per job, named after the job
// ("Test_Page.prn", "Test_Page-2.prn" for the next of that name). It takes
// the place of the framework's own file device, which appends every job to
// one file and, in a directory, writes jobs of the same name over each other.
#pragma once

#include <string>

namespace qn::papp {

void AddFileDevice();

// The file a job named `jobName` gets in `directory`: the name with every
// character but letters, digits, '-', '_' and '.' as '_', not starting with
// '.', and "-N" before ".prn" when `nAttempt` is above 1.
std::string JobFileName(const std::string& directory, const std::string& jobName, int nAttempt);

}  // namespace qn::papp
