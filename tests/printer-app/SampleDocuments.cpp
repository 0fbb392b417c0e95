// The sample documents of the printer tests.
#include "tests/printer-app/SampleDocuments.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"

namespace qn::apptest {

namespace fs = std::filesystem;

namespace {

// Pages drawn in PostScript: a title, a square whose colour changes with the
// page, a frame inside the page's edges.
std::string PostScriptPages(double fWidthPt, double fHeightPt, int nPages) {
    const std::string w = std::to_string(fWidthPt);
    const std::string h = std::to_string(fHeightPt);
    return "%!PS\n<< /PageSize [" + w + " " + h +
           "] >> setpagedevice\n"
           "/Helvetica findfont 24 scalefont setfont\n"
           "1 1 " +
           std::to_string(nPages) +
           " { /n exch def\n"
           "  0 setgray 2 setlinewidth 36 36 " +
           w + " 72 sub " + h +
           " 72 sub rectstroke\n"
           "  72 " +
           h +
           " 96 sub moveto (Quarnel QX page ) show n 3 string cvs show\n"
           "  n 3 mod 0 eq {1 0 0} {n 3 mod 1 eq {0 0.6 0} {0 0 1} ifelse} ifelse setrgbcolor\n"
           "  72 72 " +
           w + " 2 div 72 sub " + h +
           " 3 div rectfill\n"
           "  showpage } for\n";
}

const std::vector<int> kSuiteResolutions = {150, 180, 300, 360, 600, 720};
const std::vector<std::string> kSuiteTypes = {"black-1", "cmyk-8", "sgray-8", "srgb-8", "srgb-16"};

}  // namespace

bool RunGhostscript(const std::vector<std::string>& args, std::string* reason) {
    std::vector<std::string> argv = {"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::RunResult result = test::RunProgram(argv);
    if (result.nExitStatus != 0) {
        *reason = "gs failed: " + result.sErr + result.sOut;
        return false;
    }
    return true;
}

bool MakePdf(const std::string& path, double fWidthPt, double fHeightPt, int nPages,
             std::string* reason) {
    const std::string ps = path + ".ps";
    test::WriteFile(ps, PostScriptPages(fWidthPt, fHeightPt, nPages));
    const bool ok = RunGhostscript({"-sDEVICE=pdfwrite", "-sOutputFile=" + path, ps}, reason);
    fs::remove(ps);
    return ok;
}

bool MakeSuiteDocuments(const std::string& dir, std::string* reason) {
    const fs::path d(dir);
    struct Size {
        const char* pszName;
        double fWidth;
        double fHeight;
    };
    for (const Size& size : {Size{"a4", 595.28, 841.89}, Size{"letter", 612, 792}}) {
        const std::string document = (d / ("document-" + std::string(size.pszName))).string();
        const std::string onepage = (d / ("onepage-" + std::string(size.pszName))).string();
        if (!MakePdf(document + ".pdf", size.fWidth, size.fHeight, 2, reason) ||
            !MakePdf(onepage + ".pdf", size.fWidth, size.fHeight, 1, reason) ||
            !RunGhostscript(
                {"-sDEVICE=ps2write", "-sOutputFile=" + document + ".ps", document + ".pdf"},
                reason)) {
            return false;
        }
    }
    const std::string photo = (d / "photo.ps").string();
    test::WriteFile(photo, PostScriptPages(288, 432, 1));
    for (const char* device : {"jpeg", "jpeggray"}) {
        const std::string name = std::string(device) == "jpeg" ? "color.jpg" : "gray.jpg";
        if (!RunGhostscript({std::string("-sDEVICE=") + device, "-r100",
                             "-sOutputFile=" + (d / name).string(), photo},
                            reason)) {
            return false;
        }
    }
    for (const int dpi : kSuiteResolutions) {
        for (const std::string& type : kSuiteTypes) {
            const std::string suffix = type + "-" + std::to_string(dpi) + "dpi";
            const fs::path samples =
                d / ("pwg-raster-samples-" + std::to_string(dpi) + "dpi") / type;
            fs::create_directories(samples);
            const bool taken =
                (dpi == 150 || dpi == 300 || dpi == 600) && (type == "sgray-8" || type == "srgb-8");
            struct Source {
                const char* pszName;
                std::string sFile;
            };
            for (const Source& source :
                 {Source{"color.jpg-4x6", photo}, Source{"gray.jpg-4x6", photo},
                  Source{"document-a4", (d / "document-a4.pdf").string()},
                  Source{"document-letter", (d / "document-letter.pdf").string()},
                  Source{"onepage-a4", (d / "onepage-a4.pdf").string()},
                  Source{"onepage-letter", (d / "onepage-letter.pdf").string()}}) {
                const std::string out =
                    (samples / (std::string(source.pszName) + "-" + suffix + ".pwg")).string();
                if (!taken) {
                    test::WriteFile(out, "");
                    continue;
                }
                if (!RunGhostscript(
                        {"-sDEVICE=pwgraster", "-dcupsBitsPerColor=8",
                         type == "sgray-8" ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
                         "-r" + std::to_string(dpi), "-sOutputFile=" + out, source.sFile},
                        reason)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace qn::apptest
