// A print job run end to end: a paper-information file, test pages made by
// testpage, inkfilter printing them with a resource file, and inkview
// decoding the stream into its summary and one picture per ink.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace qn::e2e {

inline constexpr int kInkCount = 4;
inline constexpr std::array<const char*, kInkCount> kInkNames = {"C", "M", "Y", "K"};

// One sheet as inkview decoded it.
struct SheetView {
    std::size_t nSetupOffset = 0;
    std::string sPrintMode;  // "0x2300"
    std::string sMedia;      // inkview's name of the "N" 05 byte: "Glossy"
    std::string sMediaByte;  // "02"
    std::string sPaper;      // inkview's name of the "s" byte: "A4"
    std::string sPaperCode;  // "01"
    int nRasterMethod = 0;
    int nWidth = 0;  // dots per ink row
    int nLines = 0;  // ink rows placed
    int nLastInkLine = -1;
    std::uint64_t nPaperFeed = 0;  // 1/24000 inch
    bool bTailHeld = false;
    std::array<std::uint64_t, kInkCount> aDots{};
    std::vector<std::string> aWarnings;
    std::array<Picture, kInkCount> aInk;  // white 255, darker for larger dots
};

struct StreamView {
    int nStatus = -1;  // inkview's exit status
    std::string sErr;
    std::string sJson;
    std::vector<SheetView> aSheets;
};

// A job directory with its own paper-information file.
class JobDir {
  public:
    explicit JobDir(const std::string& paperInfo);

    const test::TempDir& Dir() const { return dir_; }
    std::string PaperInfPath() const { return (dir_ / "paperinf").string(); }

    // Writes pages with testpage (its options after the paper lookup).
    std::string MakePages(const std::string& name, const std::string& paper,
                          const std::string& resolution, const std::vector<std::string>& options);

    // Prints page file `pages` with the settings; the stream is in sOut.
    test::RunResult Print(const Settings& settings, const std::string& pages,
                          const std::vector<std::string>& env = {});

    // Decodes a stream; inkview's own options (such as "--mirror") added.
    // Without bPictures only the summary is read (aInk stays empty).
    StreamView View(const std::string& stream, const std::vector<std::string>& options = {},
                    bool bPictures = true);

  private:
    test::TempDir dir_;
    int nRuns_ = 0;
};

}  // namespace qn::e2e
