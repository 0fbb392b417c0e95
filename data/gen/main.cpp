// gen_family_files: writes the installation files of every model of the
// family table into the build tree.
//
// Usage: gen_family_files OUT_DIR VERSION SAMPLE_MODEL
//   OUT_DIR/models/<dir>/inf/qn<dir>{func,rc,paperinf}  every model's files
//   OUT_DIR/ppd/<dir>.ppd                               every model's PPD
//   OUT_DIR/paperinf, OUT_DIR/qn<sample>{func,rc,paperinf}
//                                                       for the tests that run uninstalled
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/gen/ModelFiles.h"
#include "family/Family.h"
#include "src_header/qnfiletool.h"

namespace fs = std::filesystem;

namespace {

bool Fail(const std::string& message) {
    std::fprintf(stderr, "gen_family_files: %s\n", message.c_str());
    return false;
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out ? true : Fail("cannot write " + path.string());
}

// The default resource file: the settings library's built-in defaults as it
// writes them, under the model's display name.
bool WriteDefaultRc(const fs::path& path, const qn::family::Model& model) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    qn::ResetRcInfo();
    qn::RcInfo* rc = qn::GetRcInfo();
    std::snprintf(rc->szPrinterName, sizeof rc->szPrinterName, "%s", model.pszDisplayName);
    const bool written = qn::WriteRcFile(path.c_str(), rc) == 0;
    qn::ResetRcInfo();
    return written ? true : Fail("cannot write " + path.string());
}

bool WriteModel(const fs::path& out, const qn::family::Model& model, const std::string& version,
                const std::string& paperInfo, const std::string& sample) {
    const std::string dir = model.pszDirName;
    std::string functions, ppd, error;
    if (!qn::data::FunctionList(model, &functions, &error) ||
        !qn::data::PpdText(model, version, &ppd, &error))
        return Fail(std::string(model.pszDisplayName) + ": " + error);
    const fs::path inf = out / "models" / dir / "inf";
    if (!WriteText(inf / ("qn" + dir + "func"), functions) ||
        !WriteDefaultRc(inf / ("qn" + dir + "rc"), model) ||
        !WriteText(inf / ("qn" + dir + "paperinf"), paperInfo) ||
        !WriteText(out / "ppd" / (dir + ".ppd"), ppd))
        return false;
    if (sample != model.pszDisplayName) return true;
    return WriteText(out / ("qn" + dir + "func"), functions) &&
           WriteDefaultRc(out / ("qn" + dir + "rc"), model) &&
           WriteText(out / ("qn" + dir + "paperinf"), paperInfo);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: gen_family_files OUT_DIR VERSION SAMPLE_MODEL\n", stderr);
        return 2;
    }
    const fs::path out = argv[1];
    const std::string paperInfo = qn::data::PaperInformation();
    if (!WriteText(out / "paperinf", paperInfo)) return 1;
    for (const qn::family::Model& model : qn::family::kModels)
        if (!WriteModel(out, model, argv[2], paperInfo, argv[3])) return 1;
    return 0;
}
