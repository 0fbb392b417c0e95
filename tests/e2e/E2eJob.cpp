// Runs testpage, inkfilter and inkview for the end-to-end tests and reads
// inkview's JSON summary and ink pictures back.
#include "tests/e2e/E2eJob.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace qn::e2e {

namespace {

// The text of each page object of the summary, in order.
std::vector<std::string> PageObjects(const std::string& json) {
    // Pages are found by the exact layout of the JSON, line break and indentation included, so a
    // nested object cannot pass for a page. Text before the first marker is dropped, and the last
    // object runs to the end of the summary. A summary without pages gives an empty list.
    std::vector<std::string> pages;
    const std::string marker = "\n    {\n      \"page\": ";
    std::size_t pos = json.find(marker);
    while (pos != std::string::npos) {
        const std::size_t next = json.find(marker, pos + marker.size());
        pages.push_back(
            json.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        pos = next;
    }
    return pages;
}

// Takes the first match in the object, so callers wanting a nested value must first cut the text
// down to the part that holds it. The key goes into the pattern unescaped and has to be a plain
// name. Quotes are stripped: "0x2300" comes back as 0x2300, a bare true as true. A missing key
// throws, so a changed summary format cannot pass for zeros.
std::string Field(const std::string& object, const std::string& key) {
    const std::regex pattern("\"" + key + "\": (\"[^\"]*\"|[-0-9a-z.]+)");
    std::smatch match;
    if (!std::regex_search(object, match, pattern)) {
        throw std::runtime_error("summary without \"" + key + "\"");
    }
    std::string value = match[1];
    if (!value.empty() && value.front() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::uint64_t NumberField(const std::string& object, const std::string& key) {
    // Decimal only, and parsing stops at the first other character: 0x2300 would give 0, which is
    // why View keeps print_mode as text.
    return std::strtoull(Field(object, key).c_str(), nullptr, 10);
}

std::vector<std::string> StringList(const std::string& object, const std::string& key) {
    std::vector<std::string> items;
    const std::size_t start = object.find("\"" + key + "\": [");
    // Unlike Field, a missing list counts as an empty one.
    if (start == std::string::npos) {
        return items;
    }
    const std::size_t end = object.find(']', start);
    const std::string list = object.substr(start, end - start);
    const std::regex item("\"((?:[^\"\\\\]|\\\\.)*)\"");
    // Starts behind the quoted key, or the key itself would be the first item: for warnings that
    // skips 8 + 2 characters, up to the colon. Items keep their backslash escapes as written.
    auto it = std::sregex_iterator(list.begin() + static_cast<std::ptrdiff_t>(key.size() + 2),
                                   list.end(), item);
    for (; it != std::sregex_iterator(); ++it) {
        items.push_back((*it)[1]);
    }
    return items;
}

}  // namespace

JobDir::JobDir(const std::string& paperInfo) {
    test::WriteFile(dir_ / "paperinf", paperInfo);
}

std::string JobDir::MakePages(const std::string& name, const std::string& paper,
                              const std::string& resolution,
                              const std::vector<std::string>& options) {
    const std::string path = (dir_ / (name + ".ppm")).string();
    std::vector<std::string> argv = {TestpagePath(), "--paperinf", PaperInfPath(), "--paper", paper,
                                     "--resolution", resolution,   "-o",           path};
    argv.insert(argv.end(), options.begin(), options.end());
    const test::RunResult result = test::RunProgram(argv);
    if (result.nExitStatus != 0) {
        throw std::runtime_error("testpage failed: " + result.sErr);
    }
    return path;
}

// The filter's failure is not thrown here as in MakePages; the caller checks nExitStatus. An
// unknown setting does throw, from ResourceFileText, before the filter runs.
test::RunResult JobDir::Print(const Settings& settings, const std::string& pages,
                              const std::vector<std::string>& env) {
    const std::string rc = (dir_ / ("qnqx121rc-" + std::to_string(++nRuns_))).string();
    test::WriteFile(rc, ResourceFileText(settings));
    // Temporary files of the filter land in the job directory, where the tests look for left-over
    // spool files.
    std::vector<std::string> environment = {"TMPDIR=" + dir_.Path().string()};
    environment.insert(environment.end(), env.begin(), env.end());
    return test::RunProgram({InkfilterPath(), "-pi", PaperInfPath(), "-rc", rc, pages}, "",
                            environment);
}

StreamView JobDir::View(const std::string& stream, const std::vector<std::string>& options,
                        bool bPictures) {
    const int run = ++nRuns_;
    const std::string streamPath = (dir_ / ("stream-" + std::to_string(run) + ".prn")).string();
    const std::string prefix = (dir_ / ("view-" + std::to_string(run))).string();
    test::WriteFile(streamPath, stream);
    std::vector<std::string> argv = {InkviewPath(), streamPath, "--json"};
    if (bPictures) {
        // One pixel per dot and line: the tests count dots where the printer
        // put them.
        argv.insert(argv.end(), {"--out", prefix, "--format", "pnm", "--images", "inks", "--dots"});
    }
    argv.insert(argv.end(), options.begin(), options.end());
    const test::RunResult result = test::RunProgram(argv);
    StreamView view;
    view.nStatus = result.nExitStatus;
    view.sErr = result.sErr;
    view.sJson = result.sOut;
    if (view.nStatus != 0) {
        return view;
    }
    for (const std::string& object : PageObjects(view.sJson)) {
        SheetView sheet;
        sheet.nSetupOffset = NumberField(object, "setup_offset");
        sheet.sPrintMode = Field(object, "print_mode");
        sheet.sMedia = Field(object, "media");
        sheet.sMediaByte = Field(object, "media_byte");
        sheet.sPaper = Field(object, "paper");
        sheet.sPaperCode = Field(object, "paper_code");
        sheet.nRasterMethod = static_cast<int>(NumberField(object, "raster_method"));
        sheet.nWidth = static_cast<int>(NumberField(object, "width"));
        sheet.nLines = static_cast<int>(NumberField(object, "lines"));
        sheet.nLastInkLine = std::atoi(Field(object, "last_ink_line").c_str());
        sheet.nPaperFeed = NumberField(object, "paper_feed");
        sheet.bTailHeld = Field(object, "tail_held") == "true";
        sheet.aWarnings = StringList(object, "warnings");
        const std::size_t inks = object.find("\"inks\": {");
        const std::string inkText = object.substr(inks);
        for (int ink = 0; ink < kInkCount; ++ink) {
            const std::size_t at = inkText.find(std::string("\"") +
                                                kInkNames[static_cast<std::size_t>(ink)] + "\": {");
            sheet.aDots[static_cast<std::size_t>(ink)] = NumberField(inkText.substr(at), "dots");
        }
        const std::string number = Field(object, "page");
        for (int ink = 0; ink < kInkCount && bPictures; ++ink) {
            const std::string picture =
                prefix + "-p" + number + "-" + kInkNames[static_cast<std::size_t>(ink)] + ".pgm";
            if (!ReadPicture(picture, &sheet.aInk[static_cast<std::size_t>(ink)])) {
                throw std::runtime_error("inkview wrote no picture " + picture);
            }
        }
        view.aSheets.push_back(std::move(sheet));
    }
    return view;
}

}  // namespace qn::e2e
