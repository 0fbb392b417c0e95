// Line stores hold a full block of the costliest rows of the widest page: every
// row as wide as its ink plane and of the one pattern method 3 expands (pairs
// of equal bytes between single ones). Each store is its own allocation of
// the size job setup gives it, so a sanitizer build sees any write past it.
#include <gtest/gtest.h>

#include <cstring>

#include "OutputTestSupport.h"
#include "engine/output/RowCompression.h"
#include "engine/output/RowOutput.h"
#include "engine/output/RowRouting.h"
#include "engine/setup/PrintModeTraits.h"

namespace qn {
namespace {

using test::Bytes;
using test::TestEngine;

// The most rows a block holds (four inks, 94 rows each), each stored as a
// record no longer than its literal form.
static_assert(376 * (3 + LiteralBound(1544)) <= kLineStoreUnit);
static_assert(376 * (3 + LiteralBound(3088)) <= kWideLineStoreUnit);

Bytes WorstRow(std::size_t n) {
    Bytes row(n);
    for (std::size_t i = 0; i < n; ++i) row[i] = (i % 3 == 2) ? 0x6D : 0x6C;
    return row;
}

TEST(StoreCapacity, FullBlocksOfTheCostliestRowsFitTheirStores) {
    const struct {
        const char* name;
        std::uint16_t mode;
        std::uint8_t method;
        int width;
        int lines;
    } cases[] = {
        {"draft, 1544-byte rows", 0x0107, 0, 3088, 200},
        {"fine transparency, 3088-byte rows", 0x0515, 4, 6176, 420},
        {"fine envelope, 3088-byte rows", 0x0505, 16, 6176, 400},
        {"photo envelope on the draft layout, 3088-byte rows", 0x2600, 16, 6176, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine e(c.mode, c.method, c.width);
        RowOutput layout{};
        PrepareRowOutput(&e.ctx, &e.band, 1, &layout);
        SelectRasterMethodRow(&e.ctx, &layout);
        ASSERT_EQ(layout.wRowBytes, layout.wPlaneStride);
        const Bytes row = WorstRow(layout.wRowBytes);
        const int perSource = IsFineClass(c.mode) ? 2 : 1;
        const int chunk = ChunkLines(c.mode);
        for (int k = 0; k < chunk * perSource; ++k)
            for (int ink = 0; ink < 4; ++ink)
                std::memcpy(e.PlaneRow(k, ink), row.data(), row.size());

        std::size_t peak = 0;
        Bytes stream;
        {
            test::OutputCapture capture;
            for (int first = 0; first < c.lines; first += chunk) {
                e.Chunk(std::min(chunk, c.lines - first), 1);
                for (int s = 0; s < layout.wSteps; ++s) {
                    const LineStore& store = e.ctx.aLineStore[static_cast<std::size_t>(s)];
                    peak = std::max(peak, static_cast<std::size_t>(store.pWrite - store.pStart));
                }
            }
            e.PageEnd();
            stream = capture.Take();
        }
        EXPECT_LE(peak, e.StoreSize());
        const test::ParsedStream parsed = test::ParseRasterStream(stream);
        ASSERT_TRUE(parsed.bOk) << parsed.error;
        ASSERT_FALSE(parsed.blocks.empty());
        for (const test::StreamBlock& block : parsed.blocks) {
            std::string error;
            const std::vector<Bytes> rows =
                test::DecodeBlockRows(block.content, row.size(), &error);
            ASSERT_TRUE(error.empty()) << error;
            for (const Bytes& r : rows) {
                if (!r.empty()) {
                    ASSERT_EQ(r, row);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn
