// Standard error sent into a file until the capture hands it back.
#include "tests/support/StderrCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qn::test {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    const int file = open(m_dir.File("captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    m_saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
}

std::string StderrCapture::Finish() {
    if (m_saved >= 0) {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        // A second call skips the restore.
        m_saved = -1;
        m_text = ReadFile(m_dir.File("captured"));
    }
    return m_text;
}

}  // namespace qn::test
