// The package built for the tests, its models, and dpkg.
#include "tests/package/PackageSupport.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace qn::packagetest {

namespace fs = std::filesystem;

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Output(const std::vector<std::string>& argv) {
    const RunResult result = RunCommand(argv);
    if (result.nExitStatus != 0) {
        throw std::runtime_error(argv.front() + " failed (" + std::to_string(result.nExitStatus) +
                                 "): " + result.sErr);
    }
    return result.sOut;
}

std::string Architecture() {
    return Trimmed(Output({"dpkg", "--print-architecture"}));
}

fs::path PackagePath() {
    return fs::path(QN_PACKAGE_BUILD_DIR) /
           (std::string(kPackage) + "_" + QN_PACKAGE_VERSION + "_" + Architecture() + ".deb");
}

std::vector<std::string> Models() {
    std::vector<std::string> models;
    for (const auto& entry : fs::directory_iterator(fs::path(QN_BINARY_DIR) / "data/models")) {
        models.push_back(entry.path().filename().string());
    }
    std::sort(models.begin(), models.end());
    return models;
}

std::string ModelFile(const std::string& model, const std::string& suffix) {
    return (kRoot / model / "inf" / ("qn" + model + suffix)).string();
}

std::string MakeLaterPackage(const TempDir& dir, const std::string& version,
                             const std::string& rcEdit, const std::string& ppdEdit) {
    const std::string tree = dir.File("later-package");
    const std::string deb = dir.File(std::string(kPackage) + "_" + version + ".deb");
    Output({"dpkg-deb", "-R", PackagePath().string(), tree});
    Output({"sh", "-c",
            "set -e\n"
            "cd \"$1\"\n"
            "sed -i \"s/^Version: .*/Version: $2/\" DEBIAN/control\n"
            "sed -i \"$3\" ." QN_PACKAGE_MODELS_SHARE "/*/qn*rc\n"
            "sed -i \"$4\" usr/share/cups/model/quarnel/*.ppd\n"
            "find usr -type f | sort | xargs md5sum > DEBIAN/md5sums\n",
            "sh", tree, version, rcEdit, ppdEdit});
    Output({"dpkg-deb", "--root-owner-group", "-b", tree, deb});
    return deb;
}

RunResult Dpkg(const std::vector<std::string>& args, const std::string& cupsServer) {
    std::vector<std::string> argv = {"dpkg"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DEBIAN_FRONTEND=noninteractive"};
    env.push_back("CUPS_SERVER=" + (cupsServer.empty()
                                        ? std::string(QN_BINARY_DIR) + "/no-scheduler.sock"
                                        : cupsServer));
    return RunCommand(argv, "", env, 240);
}

}  // namespace qn::packagetest
