// Starting a helper program as a child process and waiting for its end, the
// way every job's children are run: the child gets the descriptors named
// for its standard input, output and error and no other, SIGTERM in their
// default state, and SIGTERM when the thread that started it goes away; its
// wait watches the job's cancel flag and passes a cancel on as SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "runner/CancelFlag.h"

namespace qn::runner {

struct ChildLaunch {
    std::vector<std::string> aArgv;         // aArgv[0] is the program's path
    std::vector<std::string> aEnvironment;  // "NAME=value" each
    int nStdin = -1;                        // -1: /dev/null
    int nStdout = -1;
    int nStderr = -1;
};

// This process's environment with `pszName` set to `value`.
std::vector<std::string> EnvironmentWith(const char* pszName, const std::string& value);

// Starts the child. The pid, or -1 with *pnError set to the errno of the
// failure; a program that cannot be executed ends with status 127 after
// writing `execFailure` and the reason to its standard error.
pid_t StartChild(const ChildLaunch& launch, const std::string& execFailure, int* pnError);

// Waits for the child's end; while the cancel flag is down it also watches
// the flag, and on a cancel sends the child SIGTERM once (unless *pbTold is
// already set) and waits for it to end. The wait status, or -1.
int AwaitChild(pid_t pid, const CancelFlag& cancel, bool* pbTold);

// "status 3", "signal 9 (Killed)": how a wait status says the child ended.
std::string DescribeEnd(int nStatus);

}  // namespace qn::runner
