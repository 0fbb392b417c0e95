// The line functions: pieces of long lines, missing final line feeds, empty
// files, bytes that are no text, blanks, key and value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "src_header/qnfiletool.h"

namespace qn {
namespace {

// Every line ReadLine gives for `content`, read with the usual 1024 bytes.
std::vector<std::string> ReadAllLines(const std::string& content) {
    test::TempDir dir;
    const std::string path = dir.File("lines");
    test::WriteFile(path, content);
    std::FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr);
    std::vector<std::string> lines;
    // A guard byte after the buffer shows any write past its end.
    char buf[kLineSize + 1];
    buf[kLineSize] = '\x5A';
    while (ReadLine(buf, kLineSize, file) != nullptr) {
        lines.emplace_back(buf);
        EXPECT_EQ(buf[kLineSize], '\x5A');
    }
    std::fclose(file);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReaderTest, LinesAsRead) {
    EXPECT_EQ(ReadAllLines(""), Lines{});
    EXPECT_EQ(ReadAllLines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(ReadAllLines("a\nlast"), (Lines{"a", "last"}));  // no final line feed
    EXPECT_EQ(ReadAllLines("\n\n"), (Lines{"", ""}));
    // A carriage return before the line feed or the file's end is part of the
    // line end; one inside a line stays.
    EXPECT_EQ(ReadAllLines("Media=Plain\r\nCopies=2\r\n"), (Lines{"Media=Plain", "Copies=2"}));
    EXPECT_EQ(ReadAllLines("a\rb\r\n\r\nlast\r"), (Lines{"a\rb", "", "last"}));
    EXPECT_EQ(ReadAllLines("cr\r\r\n"), (Lines{"cr\r"}));
    // A NUL byte ends the line's text; the rest of that line is not seen.
    EXPECT_EQ(ReadAllLines(std::string("ab\0cd\nef\n", 9)), (Lines{"ab", "ef"}));
    EXPECT_EQ(ReadAllLines("\xff\xfe=\x01\n"), (Lines{"\xff\xfe=\x01"}));
}

TEST(LineReaderTest, LongLinesComeInPiecesOf1023) {
    const std::string longLine(1023, 'x');
    // 1023 characters fill the buffer; their line feed then arrives as an empty piece.
    EXPECT_EQ(ReadAllLines(longLine + "\nz\n"), (Lines{longLine, "", "z"}));
    EXPECT_EQ(ReadAllLines(std::string(1022, 'x') + "\nz\n"), (Lines{std::string(1022, 'x'), "z"}));
    const std::string piece2(977, 'y');
    const Lines pieces = ReadAllLines(longLine + piece2 + "\n");
    EXPECT_EQ(pieces, (Lines{longLine, piece2}));
    const Lines three = ReadAllLines(std::string(3000, 'q'));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].size(), 1023u);
    EXPECT_EQ(three[1].size(), 1023u);
    EXPECT_EQ(three[2].size(), 954u);
}

TEST(LineReaderTest, DeleteBlanksRemovesEverySpaceAndTab) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{" Media = Plain ", "Media=Plain"}, {"\tA\t B\t", "AB"}, {"", ""}, {"   \t ", ""},
                 {"[ QX121 ]", "[QX121]"},           {"a\rb", "a\rb"}};
    for (const auto& c : cases) {
        std::string line = c.in;
        EXPECT_STREQ(DeleteBlanks(line.data()), c.out) << '"' << c.in << '"';
    }
}

TEST(LineReaderTest, SplitKeyValueAtTheFirstEquals) {
    ResetRcInfo();
    const struct {
        const char* line;
        int index;
        const char* value;  // null: not written
    } cases[] = {
        {"Media=Plain", 0, "Plain"},
        {"PaperType=A4=B", 4, "A4=B"},
        {"Language=", 20, ""},
        {"Resolution=600", -1, "600"},
        {"=Plain", -1, "Plain"},
        {"Medi=Plain", -1, "Plain"},
        {"MediaX=Plain", -1, "Plain"},
        {"media=Plain", -1, "Plain"},
        {"BlueKey=-5", 19, "-5"},
        {"NoEquals", -2, nullptr},
        {"", -2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        char value[kLineSize] = "untouched";
        EXPECT_EQ(SplitKeyValue(line.data(), value), c.index);
        EXPECT_STREQ(value, c.value != nullptr ? c.value : "untouched");
    }
}

TEST(LineReaderTest, SplitKeyValueNeverOverrunsTheValueBuffer) {
    std::string line = "Media=" + std::string(3000, 'v');
    char value[kLineSize + 1];
    value[kLineSize] = '\x5A';
    EXPECT_EQ(SplitKeyValue(line.data(), value), 0);
    EXPECT_EQ(std::string(value).size(), static_cast<std::size_t>(kLineSize - 1));
    EXPECT_EQ(value[kLineSize], '\x5A');
}

}  // namespace
}  // namespace qn
