// The function-list file as inkconfig reads it: any bytes load without a
// fault, the option list prints, and every value and range it permits can
// be applied through the command-line path.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/InkConfig.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile input("func");
    static std::FILE* sink = std::fopen("/dev/null", "w");
    input.Set(data, size);
    qn::ResetRcInfo();
    qn::RcInfo* rc = qn::GetRcInfo();
    std::strcpy(rc->szModel, "qx121");
    std::strcpy(rc->szPrinterName, "QX121");
    if (qn::LoadFuncFile(input.Path(), rc) != qn::ERR_NONE) return 0;
    qn::PrintUsage("inkconfigqx121", sink, rc->szPrinterName, 1);

    // Every permitted value, and both ends of every range, as option pairs.
    std::vector<std::string> args = {"inkconfigqx121"};
    for (int i = 0; i < rc->nItemCount; ++i) {
        const qn::ParamItem& item = rc->pItems[i];
        if (item.pszOption == nullptr) continue;
        if (item.nCount <= 0) {
            for (const int bound : {item.nMin, item.nMax}) {
                args.insert(args.end(), {item.pszOption, std::to_string(bound)});
            }
            continue;
        }
        for (int v = 0; v < item.nCount; ++v) {
            if (item.bEnable[static_cast<std::size_t>(v)] == 1)
                args.insert(args.end(), {item.pszOption, item.ppszValue[v]});
        }
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int result = qn::ApplyCommandParameters(static_cast<int>(argv.size()), argv.data(), rc);
    // Permitted values and in-range numbers are always accepted.
    QN_FUZZ_CHECK(result == qn::ERR_NONE);
    return 0;
}
