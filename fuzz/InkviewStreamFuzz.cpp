// inkview's reading of a printer stream: the strict parser, then the layout
// derivation and the row decoder on every page it parsed, as sent and
// unmirrored. Any bytes end in a verdict, never in a fault.
#include <span>

#include "fuzz/FuzzSupport.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    qn::inkview::Job job;
    const qn::inkview::StreamError parsed = qn::inkview::ParseStream(stream, job);
    QN_FUZZ_CHECK(!parsed || parsed.nOffset <= size);
    for (const qn::inkview::Page& page : job.aPages) {
        for (const bool unmirror : {false, true}) {
            qn::inkview::DecodeOptions options;
            options.bUnmirror = unmirror;
            qn::inkview::DecodedPage decoded;
            qn::inkview::DecodePage(stream, page, options, decoded);
        }
    }
    return 0;
}
