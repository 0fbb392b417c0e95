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
// or the code of ReadPaperInfo (1, 6 or 7).
int SetJobSettings(RcInfo* pRcInfo, JobInfo* pJobInfo);

// Finds the line of the current paper in the paper-information file and
// stores its printable width and height (600-dpi dots); 0, 1, 6 or 7.
int ReadPaperInfo(const char* pszPath, JobInfo* pJobInfo, RcInfo* pRcInfo);

// Refuses a printable width the engine's line buffers cannot hold at the
// job's resolution; 0, or 6 after an "ERROR: " line.
int CheckPrintableWidth(const JobInfo* pJobInfo, const RcInfo* pRcInfo);

}  // namespace qn
