// Headless Chromium driven over WebDriver, as a user's browser on the web
// page: chromedriver started on a free loopback port with a profile in a
// temporary directory, one browser session, and the few commands the tests
// need. Both end when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/Files.h"

namespace qn::apptest {

class Browser {
  public:
    Browser() = default;
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Why no browser can run here (Chromium or its driver missing), or "".
    static std::string Unavailable();

    bool Start(std::string* reason);
    // Loads a page (credentials may be given in the URL) and waits for it.
    bool Open(const std::string& url, std::string* reason);
    // Clicks the element a CSS selector finds (an <option> picks itself).
    bool Click(const std::string& css, std::string* reason);
    // Runs a script that returns a string; its value, or "" with *reason.
    std::string Text(const std::string& script, std::string* reason);
    // Waits (30 seconds at most) until the page's text holds `needle`: the
    // page a click submitted may still be loading.
    bool WaitForText(const std::string& needle, std::string* reason);
    // The window as a PNG file.
    bool Screenshot(const std::string& path, std::string* reason);

  private:
    // A WebDriver command; the reply's body, or "" with *reason when the
    // driver answers with an error.
    std::string Command(const char* pszMethod, const std::string& path, const std::string& body,
                        std::string* reason);

    test::TempDir dir_;
    int nPort_ = 0;
    pid_t pid_ = -1;
    std::string sSession_;
};

}  // namespace qn::apptest
