// mkprofile: writes a colour profile file that inkfilter reads in place of
// its built-in tables.
//
//   mkprofile [options] <output file>
//
// The tags, and unless replaced the colour table, curve set and ink limit,
// are those of the settings given:
//   -media N          media type code (default 0)
//   -slow             slow drying on
//   -mode CODE        print-mode code, e.g. 0x300 (default)
//   -render R         natural (default), vivid or off (colour matching off)
//   -method M         diffusion (default) or dither
//   -lut-tag N        colour-table tag number instead of the settings' one
//   -curve-tag N      curve-set tag number instead of the settings' one
//   -lut FILE         colour table as text: 19652 values 0..1023
//   -curves FILE      curve set as text: 2304 values (offsets may be negative)
//   -ink-limit N      total ink limit
// It prints the file name the profile takes in the model's "inf" directory
// for that media, and the two tag numbers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/color/ColorLayout.h"
#include "engine/color/ColorProfile.h"
#include "engine/color/ColorSetup.h"
#include "engine/halftone/HalftoneMethods.h"
#include "engine/setup/EngineContext.h"
#include "engine/setup/HalftoneState.h"
#include "tools/mkprofile/ProfileWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: mkprofile [-media N] [-slow] [-mode CODE] [-render natural|vivid|off]\n"
    "                 [-method diffusion|dither] [-lut-tag N] [-curve-tag N]\n"
    "                 [-lut FILE] [-curves FILE] [-ink-limit N] <output file>\n";

struct Options {
    long nMedia = 0;
    bool bSlow = false;
    long wPrintMode = 0x300;
    std::string render = "natural";
    std::string method = "diffusion";
    long nLutTag = -1;
    long nCurveTag = -1;
    std::string lutFile;
    std::string curvesFile;
    long nInkLimit = -1;
    std::string output;
};

bool ParseNumber(const char* text, long nMin, long nMax, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || v < nMin || v > nMax) return false;
    *value = v;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        const bool hasValue = n + 1 < argc;
        auto number = [&](long nMin, long nMax, long* v) {
            if (!hasValue || !ParseNumber(argv[++n], nMin, nMax, v)) {
                std::fprintf(stderr, "mkprofile: %s needs a number %ld..%ld\n", arg.c_str(), nMin,
                             nMax);
                return false;
            }
            return true;
        };
        auto text = [&](std::string* v) {
            if (!hasValue) {
                std::fprintf(stderr, "mkprofile: %s needs a value\n", arg.c_str());
                return false;
            }
            *v = argv[++n];
            return true;
        };
        bool ok = true;
        if (arg == "-media")
            ok = number(0, 32767, &o->nMedia);
        else if (arg == "-slow")
            o->bSlow = true;
        else if (arg == "-mode")
            ok = number(0, 0xFFFF, &o->wPrintMode);
        else if (arg == "-render")
            ok = text(&o->render);
        else if (arg == "-method")
            ok = text(&o->method);
        else if (arg == "-lut-tag")
            ok = number(0, 0x7FFFFFFF, &o->nLutTag);
        else if (arg == "-curve-tag")
            ok = number(0, 0x7FFFFFFF, &o->nCurveTag);
        else if (arg == "-lut")
            ok = text(&o->lutFile);
        else if (arg == "-curves")
            ok = text(&o->curvesFile);
        else if (arg == "-ink-limit")
            ok = number(0, 0xFFFF, &o->nInkLimit);
        else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mkprofile: unknown option %s\n%s", arg.c_str(), kUsage);
            return false;
        } else if (o->output.empty()) {
            o->output = arg;
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return false;
        }
        if (!ok) return false;
    }
    if (o->output.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return false;
    }
    if (o->render != "natural" && o->render != "vivid" && o->render != "off") {
        std::fprintf(stderr, "mkprofile: -render takes natural, vivid or off\n");
        return false;
    }
    if (o->method != "diffusion" && o->method != "dither") {
        std::fprintf(stderr, "mkprofile: -method takes diffusion or dither\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) return 2;

    // The settings' tags and built-in tables, as the set-up would choose them.
    std::vector<std::uint16_t> profile(qn::kProfileBufferBytes / 2, 0);
    qn::EngineContext ctx{};
    ctx.nMediaType = static_cast<std::int16_t>(o.nMedia);
    ctx.bSlowDrying = o.bSlow ? 1 : 0;
    ctx.wPrintMode = static_cast<std::uint16_t>(o.wPrintMode);
    qn::UseHalftoneMethod(&ctx, o.method == "dither" ? qn::kMethodDither : qn::kMethodDiffusion);
    ctx.bColorMatch = o.render == "off" ? 0 : 1;
    ctx.nDocumentType = 3;
    ctx.pCurveSet = profile.data();
    const int rendering = o.render == "vivid" ? qn::kRenderVivid : qn::kRenderNatural;
    qn::SelectProfileTags(&ctx, rendering);
    qn::SelectBuiltinTables(&ctx, rendering);

    qn::tools::ProfileContent content;
    content.nLutTag = o.nLutTag >= 0 ? static_cast<std::uint32_t>(o.nLutTag) : ctx.nLutTag;
    content.nCurveTag = o.nCurveTag >= 0 ? static_cast<std::uint32_t>(o.nCurveTag) : ctx.nCurveTag;
    content.lut.assign(ctx.pColorLut, ctx.pColorLut + qn::kLutValues);
    content.curves.assign(ctx.pCurveSet, ctx.pCurveSet + qn::kCurveSetValues);
    content.wInkLimit = o.nInkLimit >= 0 ? static_cast<std::uint16_t>(o.nInkLimit) : ctx.wInkLimit;

    std::string error;
    if (!o.lutFile.empty() && !qn::tools::ReadValueText(o.lutFile, qn::kLutValues, 0, qn::kInkFull,
                                                        &content.lut, &error)) {
        std::fprintf(stderr, "mkprofile: %s\n", error.c_str());
        return 1;
    }
    if (!o.curvesFile.empty() &&
        !qn::tools::ReadValueText(o.curvesFile, qn::kCurveSetValues, -32768, 65535, &content.curves,
                                  &error)) {
        std::fprintf(stderr, "mkprofile: %s\n", error.c_str());
        return 1;
    }

    const std::vector<std::uint8_t> bytes = qn::tools::ProfileFileBytes(content);
    std::ofstream file(o.output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "mkprofile: cannot write %s\n", o.output.c_str());
        return 1;
    }
    std::printf("%s: colour table tag 0x%04X, curve set tag 0x%04X, ink limit %u\n",
                qn::ProfileFileName(qn::ProfileIndexForMedia(&ctx)), content.nLutTag,
                content.nCurveTag, static_cast<unsigned>(content.wInkLimit));
    return 0;
}
