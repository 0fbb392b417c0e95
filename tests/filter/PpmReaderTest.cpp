// The PPM page-header reader: accepted headers, their values and every refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "filter/InputStream.h"
#include "filter/PpmReader.h"
#include "tests/filter/FilterTestSupport.h"

namespace qn {
namespace {

class PpmReaderTest : public ::testing::Test {
  protected:
    InputStream* Stream(const std::string& bytes) {
        return OpenInputStream(dir.File("pages", bytes).c_str());
    }
    test::TempDir dir;
};

TEST_F(PpmReaderTest, HeaderCases) {
    // One whitespace byte ends a token, so a second one reads as an empty token: in "P6\n16  8"
    // the second blank is consumed, the result is -1 and '8' comes next. A "#" opens a comment
    // only at the start of a token. A token may have 70 characters; the 71st is consumed and
    // refused, which leaves the blank after it.
    const struct {
        const char* what;
        std::string bytes;
        int result;
        int next;  // the byte that follows the header (-1: end of stream)
    } cases[] = {
        {"empty stream", "", 1, -1},
        {"lines", "P6\n16 8\n255\nX", 0, 'X'},
        {"blanks", "P6 16 8 255 X", 0, 'X'},
        {"comment after a separator", "P6 #a comment\n16 8 255 X", 0, 'X'},
        {"comment ended by a carriage return", "P6\n#c\r16 8 255\nX", 0, 'X'},
        {"whitespace kinds", "P6\t16\v8\f255\rX", 0, 'X'},
        {"hash inside a token", "P6\n1#6 8\n255\nX", 0, 'X'},
        {"maxval not examined", "P6\n1 1\n65535\n\n", 0, '\n'},
        {"raster starts with whitespace", "P6\n1 1\n255\n\t", 0, '\t'},
        {"carriage return and newline", "P6\r\n16 8\n255\n", -1, '1'},
        {"comment line ending in CR LF", "P6\n#c\r\n16 8\n255\n", -1, '1'},
        {"two blanks", "P6\n16  8\n255\n", -1, '8'},
        {"leading whitespace", "\nP6\n16 8\n255\n", -1, 'P'},
        {"text variant", "P3\n16 8\n255\n", -1, '1'},
        {"longer magic", "P66\n16 8\n255\n", -1, '1'},
        {"magic with a zero byte", std::string("P6\0x\n1 1 255 ", 11), -1, '1'},
        {"end after width digits", "P6\n16", -1, -1},
        {"end after magic", "P6", -1, -1},
        {"end inside a comment", "P6 #", -1, -1},
        {"70-character token", "P6\n" + std::string(70, '1') + " 8 255 X", 0, 'X'},
        {"71-character token", "P6\n" + std::string(71, '1') + " 8 255 X", -1, ' '},
    };
    for (const auto& c : cases) {
        InputStream* s = Stream(c.bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ReadPpmHeader(s), c.result) << c.what;
        EXPECT_EQ(ReadInputByte(s), c.next) << c.what;
    }
}

// The numbers the header declares, and whether a page can be read from them.
TEST_F(PpmReaderTest, HeaderNumbersAndFaults) {
    // At three bytes a pixel and height 1, the widest line that fits is INT64_MAX / 3: 3 x
    // 3074457345618258602 is 9223372036854775806, while one pixel more overflows. A number too
    // long for 64 bits is held at INT64_MAX, and a token without digits gives 0.
    const struct {
        std::string bytes;
        PpmHeader header;
        bool bFault;
    } cases[] = {
        {"P6\n2380 3390\n255\n", {2380, 3390, 255}, false},
        {"P6\n16mm 8x\n255.0\n", {16, 8, 255}, false},  // digits end each number
        {"P6\n+5 1\n255\n", {5, 1, 255}, false},
        {"P6\n16 8\n65535\n", {16, 8, 65535}, true},
        {"P6\n16 8\n0\n", {16, 8, 0}, true},
        {"P6\nabc 8\n255\n", {0, 8, 255}, true},
        {"P6\n16 -8\n255\n", {16, -8, 255}, true},
        {"P6\n3074457345618258602 1\n255\n", {3074457345618258602, 1, 255}, false},
        {"P6\n3074457345618258603 1\n255\n", {3074457345618258603, 1, 255}, true},
        {"P6\n99999999999999999999999 1\n255\n", {INT64_MAX, 1, 255}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        PpmHeader header;
        // Rows with a fault also expect 0 here: reading only splits and converts, and
        // PpmHeaderFault judges the numbers afterwards.
        ASSERT_EQ(ReadPpmHeader(Stream(c.bytes), &header), 0);
        EXPECT_EQ(header.nWidth, c.header.nWidth);
        EXPECT_EQ(header.nHeight, c.header.nHeight);
        EXPECT_EQ(header.nMaxVal, c.header.nMaxVal);
        EXPECT_EQ(PpmHeaderFault(header) != nullptr, c.bFault);
    }
}

TEST_F(PpmReaderTest, PagesBackToBack) {
    const std::string raster(6, '\x7F');
    InputStream* s = Stream(test::PpmPage(2, 1, raster) + test::PpmPage(2, 1, raster));
    std::uint8_t buf[6];
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(ReadPpmHeader(s), 0);
        ASSERT_EQ(ReadInputBytes(s, buf, sizeof buf), sizeof buf);
        EXPECT_EQ(buf[5], 0x7F);
    }
    // An end exactly at a page boundary is 1, not the -1 of a broken header.
    EXPECT_EQ(ReadPpmHeader(s), 1);
}

TEST_F(PpmReaderTest, NewlineAfterTheRasterMakesTheNextHeaderMalformed) {
    InputStream* s = Stream(test::PpmPage(1, 1, "abc") + "\n" + test::PpmPage(1, 1, "abc"));
    std::uint8_t buf[3];
    ASSERT_EQ(ReadPpmHeader(s), 0);
    ASSERT_EQ(ReadInputBytes(s, buf, 3), 3u);
    // The extra newline is taken as an empty magic token, hence -1.
    EXPECT_EQ(ReadPpmHeader(s), -1);
}

TEST_F(PpmReaderTest, PipeDeliveringByteByByte) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = test::PpmPage(1, 2, "ABCDEF");
    std::thread writer([&] {
        for (char c : bytes) {
            if (write(fds[1], &c, 1) != 1) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Without this close the 8-byte read below would wait forever, as only 6 raster bytes
        // come.
        close(fds[1]);
    });
    InputStream stream{fds[0], false, false, 0, 0, {}};
    // Not ASSERT while the writer runs: an early return would destroy a joinable thread and end
    // the program.
    EXPECT_EQ(ReadPpmHeader(&stream), 0);
    std::uint8_t raster[8] = {};
    EXPECT_EQ(ReadInputBytes(&stream, raster, sizeof raster),
              6u);  // waits for every byte, then the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raster), 6), "ABCDEF");
    writer.join();
    close(fds[0]);
}

}  // namespace
}  // namespace qn
