#include "bid/rows_io.h"
#include "rows/select.h"
#include "rows/trim.h"

#include "bid_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pelcrop {
namespace {

// An image over a byte buffer the test owns.
struct Pixels {
    std::vector<std::uint8_t> bytes;
    BitImage image;
    std::vector<std::uint8_t> fill;

    Pixels(std::int32_t width, std::int32_t height)
        : bytes(static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8)),
          image{width, height, bytes.data(), static_cast<std::int16_t>((width + 7) / 8)},
          fill(static_cast<std::size_t>(image.bytes_per_row))
    {
    }
    void set(std::int32_t r, std::size_t byte, std::uint8_t v)
    {
        bytes[static_cast<std::size_t>(r) * static_cast<std::size_t>(image.bytes_per_row) + byte] =
            v;
    }
};

using test::stream_contents;

TEST(RowsRead, ShortFileLeavesZeroBytesAndLongFileIsCut)
{
    for (const std::string& data : {std::string("\x11\x22\x33\x44\x55"),
                                    std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99")}) {
        std::FILE* f = std::tmpfile();
        std::fwrite(data.data(), 1, data.size(), f);
        std::rewind(f);
        Pixels p(20, 2);  // 6 bytes
        bid_rows_read(p.image, f);
        std::fclose(f);
        const std::string want = data.size() < 6 ? data + std::string(1, '\0') : data.substr(0, 6);
        EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), want);
    }
}

TEST(RowsWrite, WritesWholeRowsAndNothingForZeroRows)
{
    const std::uint8_t rows[] = {1, 2, 3, 4, 5, 6};
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(bid_rows_write(rows, 0, 3, f));
    EXPECT_TRUE(bid_rows_write(rows + 3, 1, 3, f));
    EXPECT_TRUE(bid_rows_write(rows, 2, 3, f));
    EXPECT_EQ(stream_contents(f), std::string("\4\5\6\1\2\3\4\5\6"));
    std::fclose(f);
}

TEST(RowHasSetBits, FindsAnyNonZeroByteAtAnyPlace)
{
    for (std::size_t size : {0, 1, 7, 8, 9, 31, 32, 33, 65, 1250, 4095, 4096, 4097, 8200}) {
        std::vector<std::uint8_t> row(size);
        EXPECT_FALSE(row_has_set_bits(row)) << size;
        for (std::size_t i = 0; i < size; ++i) {
            row[i] = 0x01;
            EXPECT_TRUE(row_has_set_bits(row)) << size << " at " << i;
            row[i] = 0;
        }
    }
}

struct TrimCase {
    const char* name;
    std::int32_t height;
    std::vector<std::int32_t> set_rows;
    std::int16_t first_row;
    std::int16_t end_row;
};

TEST(TrimBlankRows, KeepsTheRowsFromTheFirstToTheLastSetRow)
{
    const TrimCase cases[] = {
        {"all blank", 5, {}, 0, 5},
        {"only row 0", 5, {0}, 0, 1},
        {"only the last row", 5, {4}, 4, 5},
        {"blank rows inside stay", 10, {2, 6}, 2, 7},
        {"first and last", 6, {0, 5}, 0, 6},
        {"one blank row", 1, {}, 0, 1},
        {"one set row", 1, {0}, 0, 1},
        {"largest image, middle band", 9999, {4000, 4002}, 4000, 4003},
    };
    for (const auto& c : cases) {
        Pixels p(20, c.height);
        for (std::int32_t r : c.set_rows)
            p.set(r, 1, 0x40);
        KeptBand band = kept_band_whole(p.image);
        trim_blank_rows(p.image, band);
        EXPECT_EQ(band.first_row, c.first_row) << c.name;
        EXPECT_EQ(band.end_row, c.end_row) << c.name;
        EXPECT_EQ(p.image.height, c.end_row - c.first_row) << c.name;
    }
}

TEST(TrimBlankRows, ASetSpareBitKeepsTheRow)
{
    Pixels p(65, 4);  // 9 bytes, the last with seven spare bits
    p.set(2, 8, 0x01);
    KeptBand band = kept_band_whole(p.image);
    trim_blank_rows(p.image, band);
    EXPECT_EQ(band.first_row, 2);
    EXPECT_EQ(band.end_row, 3);
}

TEST(FillRow, SetsEveryPixelBitAndNoSpareBit)
{
    struct Case {
        std::int32_t width;
        std::vector<std::uint8_t> head;  // the leading bytes
        std::uint8_t last;
    };
    const Case cases[] = {
        {1, {}, 0x80},      {5, {}, 0xF8},      {8, {}, 0xFF},        {20, {0xFF, 0xFF}, 0xF0},
        {64, {0xFF}, 0xFF}, {65, {0xFF}, 0x80}, {9999, {0xFF}, 0xFE},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> fill(static_cast<std::size_t>((c.width + 7) / 8));
        fill_row_set_pixels(fill, c.width);
        for (std::size_t i = 0; i + 1 < fill.size(); ++i)
            ASSERT_EQ(fill[i], 0xFF) << "width " << c.width << " byte " << i;
        EXPECT_EQ(fill.back(), c.last) << "width " << c.width;
    }
}

struct SelectCase {
    const char* name;
    std::int32_t height;  // rows read
    std::vector<std::int32_t> set_rows;
    char mode;
    std::int16_t n;
    Selection result;
    std::int16_t first_row;  // when ok
    std::int16_t end_row;
};

TEST(SelectOutputRows, AppliesModeThenCut)
{
    const SelectCase cases[] = {
        {"default trims", 10, {3, 5}, ' ', 0, Selection::ok, 3, 6},
        {"B keeps all", 10, {3, 5}, 'B', 0, Selection::ok, 0, 10},
        {"b keeps all", 10, {3, 5}, 'b', 2, Selection::ok, 0, 10},
        {"W keeps all", 10, {3, 5}, 'w', 0, Selection::ok, 0, 10},
        {"other letter trims", 10, {3, 5}, 'x', 0, Selection::ok, 3, 6},
        {"NUL trims", 10, {3, 5}, '\0', 0, Selection::ok, 3, 6},
        {"cut after trim", 10, {2, 6}, ' ', -1, Selection::ok, 3, 6},
        {"cut whole in B", 10, {}, 'B', -1, Selection::ok, 1, 9},
        {"odd height, largest cut", 5, {0, 4}, ' ', -2, Selection::ok, 2, 3},
        {"even height, largest cut", 6, {0, 5}, ' ', -2, Selection::ok, 2, 4},
        {"even height, one too far", 4, {0, 3}, ' ', -2, Selection::out_of_range, 0, 0},
        {"one row", 1, {0}, 'W', -1, Selection::out_of_range, 0, 0},
        {"odd height, one too far", 7, {0, 6}, 'B', -4, Selection::out_of_range, 0, 0},
        {"five-digit double", 9999, {}, 'B', -5000, Selection::out_of_range, 0, 0},
        {"most negative count", 9999, {}, 'B', -32768, Selection::out_of_range, 0, 0},
        {"largest that fits", 9997, {}, 'B', 1, Selection::ok, 0, 9997},
        {"one too high", 9998, {}, 'B', 1, Selection::too_high, 0, 9998},
        {"margins on trimmed", 20, {10}, ' ', 4999, Selection::ok, 10, 11},
        {"huge margins", 1, {0}, ' ', 32767, Selection::too_high, 0, 1},
    };
    for (const auto& c : cases) {
        Pixels p(20, c.height);
        for (std::int32_t r : c.set_rows)
            p.set(r, 0, 0x80);
        KeptBand band = kept_band_whole(p.image);
        const Selection got = select_output_rows(p.image, band, p.fill, c.mode, c.n);
        ASSERT_EQ(got, c.result) << c.name;
        if (got != Selection::ok)
            continue;
        EXPECT_EQ(band.first_row, c.first_row) << c.name;
        EXPECT_EQ(band.end_row, c.end_row) << c.name;
        EXPECT_EQ(p.image.height, c.end_row - c.first_row) << c.name;
        const bool filled = c.mode == 'W' || c.mode == 'w';
        const std::vector<std::uint8_t> set{0xFF, 0xFF, 0xF0};
        const std::vector<std::uint8_t> zero(3);
        EXPECT_EQ(p.fill, filled ? set : zero) << c.name;
    }
}

// Runs selection and writing on an image and returns the file written.
std::string edit(Pixels& p, char mode, std::int16_t n)
{
    KeptBand band = kept_band_whole(p.image);
    if (select_output_rows(p.image, band, p.fill, mode, n) != Selection::ok)
        return "refused";
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(write_output_image(p.image, band, p.fill, n, f));
    std::string s = stream_contents(f);
    std::fclose(f);
    return s;
}

TEST(WriteOutputImage, HeaderMarginsBandMargins)
{
    using test::bid_header;
    using test::repeat;
    const std::string blank(3, '\0');
    const std::string set("\xFF\xFF\xF0", 3);
    {
        Pixels p(20, 10);
        p.set(3, 0, 0x81);
        p.set(5, 2, 0x0F);
        const std::string band = std::string("\x81\0\0", 3) + blank + std::string("\0\0\x0F", 3);
        EXPECT_EQ(edit(p, ' ', 2), bid_header(20, 7) + repeat(blank, 2) + band + repeat(blank, 2));
    }
    {
        Pixels p(20, 3);  // blank rows stay in mode W
        p.set(1, 0, 0x01);
        EXPECT_EQ(edit(p, 'W', 2), bid_header(20, 7) + repeat(set, 2) + blank +
                                       std::string("\x01\0\0", 3) + blank + repeat(set, 2));
    }
    {
        Pixels p(20, 4);  // no set bit at all: written whole, margins around
        EXPECT_EQ(edit(p, ' ', 3), bid_header(20, 10) + repeat(blank, 10));
    }
    {
        Pixels p(20, 2);  // W with count 0: the fill row is set but never written
        p.set(0, 0, 0x12);
        EXPECT_EQ(edit(p, 'W', 0), bid_header(20, 2) + std::string("\x12\0\0", 3) + blank);
    }
}

// Padding in mode B and cutting the same count gives back the rows; trimming
// twice changes nothing; the header always counts the rows that follow.
TEST(RowEditing, RoundTripsAndInvariants)
{
    std::mt19937 rng(20261220);
    for (int trial = 0; trial < 300; ++trial) {
        const std::int32_t width = 1 + static_cast<std::int32_t>(rng() % 70);
        const std::int32_t height = 1 + static_cast<std::int32_t>(rng() % 40);
        const auto n = static_cast<std::int16_t>(rng() % 12);
        Pixels p(width, height);
        for (auto& b : p.bytes)
            b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
        const std::string original(p.bytes.begin(), p.bytes.end());
        const auto bpr = static_cast<std::size_t>(p.image.bytes_per_row);

        Pixels padded = p;
        padded.image.bits = padded.bytes.data();
        const std::string once = edit(padded, 'B', n);
        ASSERT_EQ(once.size(),
                  32 + (static_cast<std::size_t>(height) + 2U * static_cast<std::size_t>(n)) * bpr);
        Pixels back(width, height + 2 * n);
        std::copy(once.begin() + 32, once.end(), back.bytes.begin());
        const std::string cut = edit(back, 'b', static_cast<std::int16_t>(-n));
        EXPECT_EQ(cut, test::bid_header(width, height) + original) << "trial " << trial;

        Pixels t = p;
        t.image.bits = t.bytes.data();
        const std::string trimmed = edit(t, ' ', 0);
        Pixels again(width, (static_cast<std::int32_t>(trimmed.size()) - 32) /
                                static_cast<std::int32_t>(bpr));
        std::copy(trimmed.begin() + 32, trimmed.end(), again.bytes.begin());
        EXPECT_EQ(edit(again, ' ', 0), trimmed) << "trial " << trial;
    }
}

}  // namespace
}  // namespace pelcrop
