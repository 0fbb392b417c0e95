// Damaged streams: every cut of a good stream is reported as truncated, and
// any single damaged byte is either decoded or reported, never read past.
#include <gtest/gtest.h>

#include <random>

#include "StreamMaker.h"
#include "tools/inkview/InkStream.h"
#include "tools/inkview/PageDecoder.h"

namespace qn::inkview::test {
namespace {

Bytes GoodStream(std::uint16_t mode, std::uint8_t method, int pages) {
    JobSpec spec;
    spec.wPrintMode = mode;
    spec.nRasterMethod = method;
    spec.nSourceLines = 120;
    spec.nWidth = 24;
    DotPage page = BlankPage(spec);
    AddCorners(page);
    AddRandomDots(page, 5, 20, 60);
    return MakeJob(spec, std::vector<DotPage>(static_cast<std::size_t>(pages), page));
}

// Parses the stream and then decodes its pages in order, returning the first error met. A default
// StreamError converts to false and stands for success.
StreamError DecodeAll(const Bytes& stream) {
    Job job;
    if (StreamError err = ParseStream(stream, job)) return err;
    for (const Page& page : job.aPages) {
        DecodedPage decoded;
        if (StreamError err = DecodePage(stream, page, {}, decoded)) return err;
    }
    return {};
}

TEST(DamagedStream, EveryCutIsTruncated) {
    const Bytes good = GoodStream(0x2300, 16, 1);
    ASSERT_FALSE(DecodeAll(good));
    // Starts with the empty stream and stops one byte short of the whole, which is valid. Parsing
    // alone has to notice the cut, so no page is decoded.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        Job job;
        const StreamError err = ParseStream(prefix, job);
        ASSERT_EQ(err.eFault, Fault::kTruncated) << "cut at " << cut << ": " << err.sMessage;
        // The offset may equal the cut, which is where the next byte was expected.
        ASSERT_LE(err.nOffset, cut);
    }
}

TEST(DamagedStream, ADamagedByteIsDecodedOrReportedWithinTheStream) {
    for (const auto& [mode, method] :
         {std::pair<std::uint16_t, std::uint8_t>{0x2300, 0}, {0x700, 0}, {0x1500, 16}}) {
        const Bytes good = GoodStream(mode, method, 2);
        // The seed depends just on mode and method, so a failing case returns on the next run.
        std::mt19937 rng(mode + method);
        int reported = 0;
        for (int i = 0; i < 200; ++i) {
            Bytes bad = good;
            const std::size_t at = rng() % bad.size();
            // The mask runs from 1 to 255 and is never 0, so the byte really changes.
            bad[at] = static_cast<std::uint8_t>(bad[at] ^ (1u + rng() % 255u));
            const StreamError err = DecodeAll(bad);
            if (err) {
                ++reported;
                // Damage keeps the length, so a reported offset must name an existing byte. Silent
                // decoding is allowed, as altered dot data can still be valid.
                EXPECT_LT(err.nOffset, bad.size()) << err.sMessage;
                EXPECT_FALSE(err.sMessage.empty());
            }
        }
        // Most damage shows: a changed feed, count, code or parameter byte.
        EXPECT_GT(reported, 100) << "mode " << mode;
    }
}

}  // namespace
}  // namespace qn::inkview::test
