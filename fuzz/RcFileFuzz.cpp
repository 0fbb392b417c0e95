// The resource file as inkconfig reads it: any bytes load without a fault,
// and a record that loaded writes out as a file that loads back to the same
// record (written again, byte for byte the same file).
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "src_header/qnfiletool.h"

namespace {

void StartRecord() {
    qn::ResetRcInfo();
    qn::RcInfo* rc = qn::GetRcInfo();
    // As inkconfig starts: the model's directory name stands for a missing header.
    std::strcpy(rc->szModel, "qx121");
    std::strcpy(rc->szPrinterName, "qx121");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qn::fuzz::MemoryFile input("rc");
    static qn::fuzz::MemoryFile written("rc-written");
    static qn::fuzz::MemoryFile rewritten("rc-rewritten");
    input.Set(data, size);
    StartRecord();
    if (qn::LoadRcFile(input.Path(), qn::GetRcInfo()) != qn::ERR_NONE) return 0;

    QN_FUZZ_CHECK(qn::WriteRcFile(written.Path(), qn::GetRcInfo()) == qn::ERR_NONE);
    StartRecord();
    QN_FUZZ_CHECK(qn::LoadRcFile(written.Path(), qn::GetRcInfo()) == qn::ERR_NONE);
    QN_FUZZ_CHECK(qn::WriteRcFile(rewritten.Path(), qn::GetRcInfo()) == qn::ERR_NONE);
    QN_FUZZ_CHECK(written.Contents() == rewritten.Contents());
    return 0;
}
