// The framing of a whole command stream, read with inkview's parser.
#include "tests/support/CommandStream.h"

#include <span>

#include "tools/inkview/InkStream.h"

namespace qn::test {

namespace {

constexpr std::size_t kPreambleZeroBytes = 13 * 256;

ParsedSheet SheetOf(const std::string& stream, const inkview::Page& page) {
    ParsedSheet sheet;
    // The explicit length keeps the zero bytes, at which a plain literal would end. If the
    // sequence is not found, setup stays empty.
    const std::string setupEnd("\x59\x00\x00\x58\x00\x00", 6);
    const std::size_t end = stream.find(setupEnd, page.setup.nOffset);
    if (end != std::string::npos)
        sheet.setup = stream.substr(page.setup.nOffset, end + setupEnd.size() - page.setup.nOffset);
    sheet.nRowBytesCommands = page.bHasRowBytes ? 1 : 0;
    sheet.bHeldFormFeed = page.bHeldFormFeed;
    sheet.bMarker = page.bTailMarker && page.nTailOffset < page.nEndOffset;
    for (const inkview::Step& step : page.aSteps) {
        // Each step ahead of the marker overwrites both sums, so the last one wins: feeds of 10
        // and 20 leave 10 and 30.
        if (sheet.bMarker && step.nOffset < page.nTailOffset) {
            sheet.nFeedBeforeLastFeed = sheet.nFeed;
            sheet.nFeedAtMarker = sheet.nFeed + step.nFeed;
        }
        sheet.nFeed += step.nFeed;
        if (step.bHasBlock) ++sheet.nBlocks;
    }
    return sheet;
}

}  // namespace

ParsedStream ParseCommandStream(const std::string& stream) {
    ParsedStream result;
    inkview::Job job;
    const inkview::StreamError error = inkview::ParseStream(
        std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()), job);
    if (error) {
        result.error = error.sMessage;
        return result;
    }
    if (job.nZeroBytes != kPreambleZeroBytes) {
        result.error = "preamble of " + std::to_string(job.nZeroBytes) + " zero bytes";
        return result;
    }
    for (const inkview::Page& page : job.aPages) result.sheets.push_back(SheetOf(stream, page));
    result.bOk = true;
    return result;
}

}  // namespace qn::test
