/*
 * Checks how the 32-byte text header of an image is turned into a BitImage and back. Headers come
 * from the shared builder or are spelled out byte by byte, and bytes_of turns them into the fixed
 * array that the parser takes. The decimal field rule is tested alone first, then whole headers
 * that must be accepted or refused, then the one form that is written, and last the number of
 * bytes a file must supply. The tests share no state and can run in any order.
 */
#include "bid/header.h"

#include "bid_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace pelcrop {
namespace {

// Copies at most 32 bytes into a zeroed array: a longer string is cut, and a shorter one leaves
// NULs at the end, so a header of 31 characters gets a NUL as byte 31.
std::array<std::uint8_t, 32> bytes_of(const std::string& s)
{
    std::array<std::uint8_t, 32> a{};
    std::memcpy(a.data(), s.data(), std::min<std::size_t>(s.size(), a.size()));
    return a;
}

struct FieldCase {
    const char* field;  // exactly four bytes
    std::int32_t value;
};

TEST(NumberField, FollowsTheDecimalFieldRule)
{
    // Leading white space is skipped, one sign may follow, and digits count up to the first other
    // character; without digits the value is 0. So "6a4 " gives 6, and "+-12" gives 0 because a
    // second sign is no digit.
    const FieldCase cases[] = {
        {"  64", 64},
        {"0064", 64},
        {"64  ", 64},
        {"+064", 64},
        {" -12", -12},
        {"-999", -999},
        {"\t\t64", 64},
        {"6a4 ", 6},
        {"00-5", 0},
        {"- 12", 0},
        {"    ", 0},
        {"abcd", 0},
        {"9999", 9999},
        {"\r\n\v7", 7},
        {"+-12", 0},
        {"\x85"
         "123",
         0},  // bytes from 0x80 up are not white space
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 4> f{};
        // Copies the four characters without the literal's NUL, so the function has to stop at the
        // end of the field by itself.
        std::memcpy(f.data(), c.field, 4);
        EXPECT_EQ(bid_field_value(f), c.value) << '"' << c.field << '"';
    }
}

TEST(HeaderParse, ReadsWidthHeightAndBytesPerRow)
{
    struct Case {
        int width;
        int height;
        std::int16_t bytes_per_row;
    };
    // Bytes per row are width + 7 over 8, rounded down even below zero: 9 gives 16 / 8 = 2, -7
    // gives 0, and -8 gives -1 where a division that truncates would give 0.
    const Case cases[] = {{1, 1, 1},  {8, 3, 1},  {9, 3, 2},          {64, 5, 8},
                          {65, 5, 9}, {20, 7, 3}, {9999, 9999, 1250}, {0, 1, 0},
                          {-1, 1, 0}, {-7, 1, 0}, {-8, 1, -1},        {-999, -999, -124}};
    for (const auto& c : cases) {
        BitImage image{};
        ASSERT_TRUE(bid_header_parse(image, bytes_of(test::bid_header(c.width, c.height))));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bytes_per_row, c.bytes_per_row) << "width " << c.width;
    }
}

TEST(HeaderParse, DigitInByteFourDoesNotJoinTheWidth)
{
    BitImage image{};
    // Bytes 0 to 3 are the width and bytes 5 to 8 the height. The 5 between them is only a
    // separator, so reading must stop after four digits even though another follows.
    ASSERT_TRUE(bid_header_parse(image, bytes_of("123456789 Bit Image Data     \r\n\x1A")));
    EXPECT_EQ(image.width, 1234);
    EXPECT_EQ(image.height, 6789);
}

TEST(HeaderParse, RejectsWhatIsNotBitImageDataAndLeavesTheRecord)
{
    const std::string good = test::bid_header(64, 5);
    std::vector<std::string> bad = {
        "  64x   5 bit image data     \r\n\x1A",  // case matters
        "  64x   5 Bit Image Data    \r\n\x1A ",  // four blanks
        "  64x   5 Bit Image Data      \r\n",     // six blanks
        "  64x   5 Bit Image Data      \n\x1A",   // LF without CR
        "  64x   5 Bit Image Data     \n\r\x1A",  // swapped
        "  64x   5 BitImage Data      \r\n\x1A",  // one inner blank
    };
    // Stops before byte 31, where a NUL is accepted, as the test after this one shows.
    for (std::size_t i = 0; i < 31; ++i) {  // a NUL anywhere in bytes 0..30
        std::string s = good;
        s[i] = '\0';
        bad.push_back(s);
    }
    for (const auto& s : bad) {
        // Values that none of these headers contain, so a field written before the refusal would
        // be noticed.
        BitImage image{7, 8, 9};
        EXPECT_FALSE(bid_header_parse(image, bytes_of(s))) << s;
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.height, 8);
        EXPECT_EQ(image.bytes_per_row, 9);
    }
}

TEST(HeaderParse, AcceptsAnyByteButNulInBytesFourNineAndThirtyOne)
{
    // The third literal is split after \x01 because the B of "Bit" is a hex digit and would become
    // part of the escape.
    for (const char* s :
         {"  64X   5 Bit Image Data     \r\n\x1A", "  64*   5*Bit Image Data     \r\n\x1A",
          "0064\xff   5\x01"
          "Bit Image Data     \r\nZ"}) {
        BitImage image{};
        EXPECT_TRUE(bid_header_parse(image, bytes_of(s))) << s;
        EXPECT_EQ(image.width, 64);
    }
    std::string nul31 = test::bid_header(64, 5);
    nul31[31] = '\0';
    BitImage image{};
    EXPECT_TRUE(bid_header_parse(image, bytes_of(nul31)));
}

TEST(HeaderFormat, WritesTheOneStandardForm)
{
    struct Case {
        std::int32_t width;
        std::int32_t height;
        const char* text;
    };
    // 70000 is written as 70000 - 65536 = 4464. The last header grows to 35 characters, so
    // HeaderText needs more room than the usual 32 and a terminating NUL.
    const Case cases[] = {
        {64, 5, "  64x   5 Bit Image Data     \r\n\x1A"},
        {9999, 1, "9999x   1 Bit Image Data     \r\n\x1A"},
        {-999, 0, "-999x   0 Bit Image Data     \r\n\x1A"},
        // Each field is the low 16 bits, and a wide number is never cut.
        {65536 + 12, 70000, "  12x4464 Bit Image Data     \r\n\x1A"},
        {-32768, 12345, "-32768x12345 Bit Image Data     \r\n\x1A"},
    };
    for (const auto& c : cases) {
        HeaderText text{};
        const BitImage image{c.width, c.height, 0};
        EXPECT_EQ(bid_header_format(image, text), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text.data(), c.text);
    }
}

TEST(HeaderRead, NeedsThirtyOneBytesOfTheFile)
{
    const std::string header = test::bid_header(8, 2);
    for (std::size_t present : {0, 1, 30}) {
        BitImage image{};
        // The array holds a complete valid header each time, so only the count of bytes present
        // can cause the refusal.
        EXPECT_FALSE(bid_header_read(image, bytes_of(header), present)) << present << " bytes";
    }
    BitImage image{};
    EXPECT_TRUE(bid_header_read(image, bytes_of(header), 31));
    EXPECT_EQ(image.width, 8);
    EXPECT_TRUE(bid_header_read(image, bytes_of(header), 32));
}

}  // namespace
}  // namespace pelcrop
