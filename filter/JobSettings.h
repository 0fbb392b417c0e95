// Loading a job's settings: the resource file into the settings record, every
// setting into the job record, and the page geometry from the paper
// information.
#pragma once

namespace qn {

struct JobInfo;
struct RcInfo;

// Reads the resource file and the paper information into the job record;
// 0, or the error code (already reported) that ends the program.
int LoadJobSettings(JobInfo* pJobInfo);

// Copies the settings into the job record and derives the page geometry; 0,
// or the code of ReadPaperInfo (1, 6 or 7). A numerical setting outside the
// range the models offer is taken as the nearest end of it, with a warning.
int SetJobSettings(RcInfo* pRcInfo, JobInfo* pJobInfo);

// Finds the line of the current paper in the paper-information file and
// stores its printable width and height (600-dpi dots); 0, 1 (also when the
// file cannot be read, a directory say), 6 or 7. A size that is no number (a
// width followed by other characters included), comes to no dot at the
// job's resolution (set in pJobInfo before) or exceeds what the engine holds
// is refused with 6 after an "ERROR: " line naming the field as written;
// nothing is stored then.
int ReadPaperInfo(const char* pszPath, JobInfo* pJobInfo, RcInfo* pRcInfo);

}  // namespace qn
