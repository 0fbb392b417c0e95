// What the process writes to standard error (file descriptor 2), sent into a
// file until Finish hands it back. Standard error is unbuffered, so nothing
// is lost at either end.
#pragma once

#include <string>

#include "tests/support/Files.h"

namespace qn::test {

class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture() { Finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture (later calls return the same text).
    std::string Finish();

  private:
    TempDir m_dir;
    int m_saved = -1;
    std::string m_text;
};

}  // namespace qn::test
