// CUPS' IPP test suites against a printer of the application: ipp-1.1.test,
// ipp-2.0.test and ipp-everywhere.test as ipptool runs them, with the sample
// documents they print. A test of a suite that fails must be one of the few
// that PAPPL 1.3 cannot pass, each named here with the reason.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/printer-app/AppServer.h"
#include "tests/printer-app/SampleDocuments.h"

namespace qn::apptest {
namespace {

using namespace std::chrono_literals;

// Tests that fail for the framework's reasons, and the expectations within
// them that fail.
struct KnownFailure {
    const char* pszTest;
    std::set<std::string> expectations;  // "EXPECTED: ..." lines; empty: any
    const char* pszReason;
};

const KnownFailure kKnownFailures[] = {
    {"Print-Job with job-hold-until",
     {"EXPECTED: job-state-reasons"},
     "PAPPL 1.3 answers a Print-Job that holds the job without job-state-reasons"},
    {"PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes",
     {"EXPECTED: identify-actions-default WITH-VALUE /^(display|flash|sound|speak)/",
      "EXPECTED: identify-actions-supported", "EXPECTED: overrides-supported"},
     "the printers have no way to identify themselves (no light, sound or display), and PAPPL "
     "1.3 has no page overrides"},
};

struct SuiteResult {
    std::map<std::string, std::set<std::string>> failures;  // test name -> failed expectations
    std::map<std::string, std::string> statuses;            // test name -> PASS, FAIL or SKIP
    int nPassed = 0;
    std::string sOutput;
};

// How long ipptool may take for a suite: the sanitized Debug engine is
// slow on the 600 dpi samples.
#ifdef QN_SANITIZED
constexpr int kSuiteSeconds = 1500;
#else
constexpr int kSuiteSeconds = 600;
#endif

SuiteResult RunSuite(const AppServer& server, const std::string& samples,
                     const std::string& suite) {
    const test::RunResult run =
        test::RunShell("cd " + test::ShellQuote(samples) + " && /usr/bin/timeout " +
                       std::to_string(kSuiteSeconds) + " /usr/bin/ipptool -tI -f document-a4.pdf " +
                       test::ShellQuote(server.PrinterUri("qx121")) + " /usr/share/cups/ipptool/" +
                       suite + " 2>&1");
    SuiteResult result;
    result.sOutput = run.sOut;
    const std::regex line(R"(^    (.*\S)\s+\[(PASS|FAIL|SKIP)\]\s*$)");
    std::string current;
    std::size_t start = 0;
    while (start < run.sOut.size()) {
        std::size_t end = run.sOut.find('\n', start);
        if (end == std::string::npos) end = run.sOut.size();
        const std::string text = run.sOut.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            current = match[2] == "FAIL" ? match[1].str() : "";
            result.statuses[match[1].str()] = match[2].str();
            if (match[2] == "PASS") ++result.nPassed;
            if (!current.empty()) result.failures[current];
            continue;
        }
        const std::size_t expected = text.find("EXPECTED: ");
        if (!current.empty() && expected != std::string::npos) {
            result.failures[current].insert(text.substr(expected));
        }
    }
    return result;
}

class Conformance : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = AppServer::Unavailable();
        if (!why.empty()) {
            if (RunningUnderCi()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        if (access("/usr/bin/ipptool", X_OK) != 0) {
            if (RunningUnderCi()) FAIL() << "ipptool is missing (package cups-ipp-utils)";
            GTEST_SKIP() << "ipptool is missing (package cups-ipp-utils)";
        }
        std::string reason;
        ASSERT_TRUE(server_.Start(&reason)) << reason;
        ASSERT_TRUE(server_.AddPrinter("qx121", "qx121", &reason)) << reason;
        samples_ = server_.Dir().File("samples");
        std::filesystem::create_directories(samples_);
        ASSERT_TRUE(MakeSuiteDocuments(samples_, &reason)) << reason;
        // The suites want a printer that has been up for a second.
        std::this_thread::sleep_for(1100ms);
    }

    SuiteResult ExpectOnlyKnownFailures(const std::string& suite) {
        SuiteResult result = RunSuite(server_, samples_, suite);
        EXPECT_GT(result.nPassed, 10) << result.sOutput;
        for (const auto& [test, expectations] : result.failures) {
            const KnownFailure* known = nullptr;
            for (const KnownFailure& k : kKnownFailures) {
                if (test == k.pszTest) known = &k;
            }
            EXPECT_NE(known, nullptr) << suite << ": " << test << " fails\n" << result.sOutput;
            if (known == nullptr) continue;
            for (const std::string& expectation : expectations) {
                EXPECT_EQ(known->expectations.count(expectation), 1u)
                    << suite << ": " << test << ": " << expectation;
            }
        }
        EXPECT_TRUE(server_.Running()) << server_.Log();
        return result;
    }

    AppServer server_;
    std::string samples_;
};

TEST_F(Conformance, Ipp11SuitePasses) {
    ExpectOnlyKnownFailures("ipp-1.1.test");
}

TEST_F(Conformance, Ipp20SuitePasses) {
    ExpectOnlyKnownFailures("ipp-2.0.test");
}

TEST_F(Conformance, IppEverywhereSuitePassesAndPrintsEverySample) {
    const SuiteResult result = ExpectOnlyKnownFailures("ipp-everywhere.test");
    // The samples of the resolutions and raster types the printer takes were
    // printed, the others skipped.
    auto status = [&result](const std::string& test) {
        const auto found = result.statuses.find(test);
        return found != result.statuses.end() ? found->second : "missing";
    };
    for (const char* sample :
         {"Print color.jpg-4x6 @ 150dpi, sgray-8", "Print document-a4 @ 300dpi, srgb-8",
          "Print onepage-letter @ 600dpi, srgb-8, gzip"}) {
        EXPECT_EQ(status(sample), "PASS") << sample;
    }
    EXPECT_EQ(status("Print document-a4 @ 720dpi, cmyk-8"), "SKIP");
}

}  // namespace
}  // namespace qn::apptest
