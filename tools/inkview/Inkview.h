// The inkview command line: decode a stream into pictures and a summary, or
// compare two streams.
#pragma once

namespace qn::inkview {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDifferent = 1;  // --compare: the streams print differently
inline constexpr int kExitMalformed =
    2;  // a byte without a place, or rows that do not fit the layout
inline constexpr int kExitTruncated = 3;  // the stream ends inside a command, block or page
inline constexpr int kExitUsage = 4;      // bad command line, unreadable input, unwritable output
inline constexpr int kExitCancelled = 5;  // a cancelled job: it ends early, every command whole

int RunInkview(int argc, char** argv);

// The text `inkview --help` prints; the manual page is made from it.
const char* HelpText();

}  // namespace qn::inkview
