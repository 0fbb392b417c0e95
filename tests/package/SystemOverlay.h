// The running system, made writable for one test and thrown away after it:
// the test process moves into a mount namespace of its own in which /etc,
// /usr and /var are overlays of the system's directories, every change
// landing in a temporary directory. Inside, dpkg installs, upgrades and
// purges packages for real (its database, ucf's and debconf's are under
// /var, the package's files under /usr and /etc), and every program the test
// starts sees the result; outside, the system is never changed. The
// namespace ends with the test process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace qn::packagetest {

class SystemOverlay {
  public:
    SystemOverlay();
    ~SystemOverlay();
    SystemOverlay(const SystemOverlay&) = delete;
    SystemOverlay& operator=(const SystemOverlay&) = delete;

    // Why no overlay can be made here (not root), or "".
    static std::string Unavailable();

    // Moves this process into the namespace and lays the overlays. False
    // with *reason when that fails; then nothing was changed. Call it
    // before any thread is started.
    bool Enter(std::string* reason);

    // Whether `path` exists on the system outside the namespace.
    bool ExistsOnHost(const std::string& path) const;

    // A directory for the test's own files, outside the overlays.
    const test::TempDir& Dir() const { return dir_; }

  private:
    test::TempDir dir_;
    int nHostRoot_ = -1;  // the system's root directory, opened before the overlays
};

// A test on this system in an overlay, with the package built by `make
// package` at hand and no version of it installed (one that the system has
// is purged in the overlay first). It checks at the end that the package's
// paths on the system itself are as they were.
class OverlaidSystem : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    const test::TempDir& Dir() const { return overlay_.Dir(); }

  private:
    SystemOverlay overlay_;
    std::vector<bool> hostBefore_;
};

}  // namespace qn::packagetest
