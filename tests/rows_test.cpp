/*
 * Drives the code that reads, trims, selects and writes rows with images built in memory, and
 * checks the results byte by byte. Pixels turns rows into file bytes, and Source offers those
 * bytes either held whole or through a temporary file, so both ways of reading can face the same
 * expectations. SinkFile takes what is written and reads it back. The last tests go through edit,
 * which runs the tool in this process on real files and so checks trimming, margins and header
 * together.
 */
#include "bid/rows_io.h"
#include "rows/select.h"
#include "rows/trim.h"

#include "bid_bytes.h"
#include "in_process.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace pelcrop {
namespace {

namespace fs = std::filesystem;
using test::bid_header;
using test::repeat;

// An image as the bytes of its file, with a source over them: held whole,
// or read from a real file through a buffer of the given size.
struct Pixels {
    std::vector<std::uint8_t> bytes;  // the rows
    BitImage image;
    std::vector<std::uint8_t> fill;

    // Rows start blank. A row takes (width + 7) / 8 bytes, so 20 pixels give 3 and a width of 9999
    // gives 1250. fill is sized from image, so image has to stay declared before it.
    Pixels(std::int32_t width, std::int32_t height)
        : bytes(static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8)),
          image{width, height, static_cast<std::int16_t>((width + 7) / 8)},
          fill(static_cast<std::size_t>(image.bytes_per_row))
    {
    }
    void set(std::int32_t r, std::size_t byte, std::uint8_t v)
    {
        bytes[static_cast<std::size_t>(r) * static_cast<std::size_t>(image.bytes_per_row) + byte] =
            v;
    }
    std::string file() const
    {
        return bid_header(image.width, image.height) + std::string(bytes.begin(), bytes.end());
    }
};

struct Source {
    std::string file;
    std::vector<std::uint8_t> held;
    std::vector<std::uint8_t> buffer;
    std::FILE* stream = nullptr;
    RowSource src;

    Source(const std::string& bytes, bool regular, std::size_t buffer_size = 128 * 1024)
        : file(bytes), held(bytes.begin(), bytes.end()), buffer(buffer_size)
    {
        src.buffer = buffer;
        src.size = file.size();
        src.regular = regular;
        if (!regular) {
            src.whole = held;
            return;
        }
        stream = std::tmpfile();
        std::fwrite(file.data(), 1, file.size(), stream);
        // The code under test reads through the descriptor, which does not see bytes still waiting
        // in the stream's own buffer.
        std::fflush(stream);
        src.fd = fileno(stream);
    }
    ~Source()
    {
        if (stream != nullptr)
            std::fclose(stream);
    }
    // A copy would close the same stream twice.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

std::string text(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST(SourceFetch, ShortFileGivesZeroBytesAndLongFileIsCut)
{
    for (const bool regular : {true, false}) {
        for (const std::string& data : {std::string("\x11\x22\x33\x44\x55"),
                                        std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99")}) {
            Source s(bid_header(20, 2) + data, regular);  // 6 bytes of rows
            Fetched f;
            ASSERT_EQ(bid_source_fetch(s.src, 32, 6, f), IoStatus::ok);
            // Five data bytes are padded with one zero and count as 5 present; nine are cut to the
            // six asked for.
            const std::string want =
                data.size() < 6 ? data + std::string(1, '\0') : data.substr(0, 6);
            EXPECT_EQ(text(f.bytes), want) << regular;
            EXPECT_EQ(f.present, std::min<std::size_t>(data.size(), 6)) << regular;
            // Offset 40 lies eight bytes into the rows. The nine-byte data leaves one byte there,
            // the five-byte data none, and neither is an error.
            ASSERT_EQ(bid_source_fetch(s.src, 40, 4, f), IoStatus::ok);  // past the end
            EXPECT_EQ(f.present, data.size() > 8 ? 1U : 0U) << regular;
        }
    }
}

TEST(SourceFetch, AReadErrorIsReported)
{
    Source s(bid_header(8, 2) + "ab", true);
    // Failure travels as a returned errno value, apart from the byte count, so an error is not
    // taken for the end of the file, which gives zeros and ok.
    s.src.io.read_at = [](int, std::uint8_t*, std::size_t, std::uint64_t, std::size_t& got) {
        got = 0;
        return EIO;
    };
    Fetched f;
    EXPECT_EQ(bid_source_fetch(s.src, 0, 32, f), IoStatus::read_error);
}

// A sink into a real file, read back at the end.
struct SinkFile {
    std::FILE* stream = std::tmpfile();
    // Only 64 bytes, so the tests can outgrow it with short data. stream and scratch stay declared
    // before sink, whose initialiser uses both.
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(64);
    RowSink sink{fileno(stream), true, 0, scratch};
    SinkFile() = default;
    ~SinkFile() { std::fclose(stream); }
    SinkFile(const SinkFile&) = delete;
    SinkFile& operator=(const SinkFile&) = delete;
    std::string contents() const
    {
        std::string s;
        std::rewind(stream);
        // c is an int so that a 0xFF byte in the file stays distinct from EOF.
        for (int c; (c = std::fgetc(stream)) != EOF;)
            s += static_cast<char>(c);
        return s;
    }
};

TEST(RowsWrite, WritesWholeRowsAndNothingForZeroRows)
{
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6};
    for (const bool regular : {true, false}) {
        SinkFile f;
        f.sink.regular = regular;  // grows by zeros, or writes them from the scratch block
        EXPECT_EQ(bid_header_write(f.sink, BitImage{20, 3, 3}), IoStatus::ok);
        EXPECT_EQ(bid_rows_repeat(f.sink, std::span(rows).first(3), 0), IoStatus::ok);
        EXPECT_EQ(bid_rows_repeat(f.sink, std::span(rows).subspan(3), 1), IoStatus::ok);
        EXPECT_EQ(bid_sink_write(f.sink, rows), IoStatus::ok);
        EXPECT_EQ(bid_sink_zeros(f.sink, 0), IoStatus::ok);
        EXPECT_EQ(bid_sink_zeros(f.sink, 150), IoStatus::ok);  // more than the scratch block
        // More repeated rows than one scratch block holds, and a row longer than it.
        EXPECT_EQ(bid_rows_repeat(f.sink, std::span(rows).first(3), 30), IoStatus::ok);
        const std::vector<std::uint8_t> wide(100, 7);
        EXPECT_EQ(bid_rows_repeat(f.sink, wide, 2), IoStatus::ok);
        // 32 + 3 + 6 + 150 + 90 + 200 = 481 bytes. A 64-byte block holds 21 of the 3-byte rows and
        // one byte over, so repeating a completely filled block would break the pattern.
        const std::string want = bid_header(20, 3) + "\4\5\6" + "\1\2\3\4\5\6" +
                                 std::string(150, '\0') + repeat("\1\2\3", 30) +
                                 std::string(200, '\7');
        EXPECT_EQ(f.contents(), want) << regular;
        EXPECT_EQ(f.sink.offset, want.size());
    }
}

TEST(RowHasSetBits, FindsAnyNonZeroByteAtAnyPlace)
{
    // The sizes sit on and beside 8, 32 and 4096, where a scan in blocks would change over to
    // single bytes, and include 1250, the row size of a 9999-pixel image.
    for (std::size_t size : {0, 1, 7, 8, 9, 31, 32, 33, 65, 1250, 4095, 4096, 4097, 8200}) {
        std::vector<std::uint8_t> row(size);
        EXPECT_FALSE(row_has_set_bits(row)) << size;
        // With no set byte, both searches return the size, one past the last index; an empty row
        // gives 0.
        EXPECT_EQ(first_set_byte(row), size);
        EXPECT_EQ(last_set_byte(row), size);
        for (std::size_t i = 0; i < size; ++i) {
            row[i] = 0x01;
            EXPECT_TRUE(row_has_set_bits(row)) << size << " at " << i;
            EXPECT_EQ(first_set_byte(row), i) << size;
            EXPECT_EQ(last_set_byte(row), i) << size;
            row[i] = 0;
        }
    }
    // One set byte gives the same answer from either end, so two are needed to tell the searches
    // apart.
    std::vector<std::uint8_t> two(9000);
    two[10] = two[8990] = 0x80;
    EXPECT_EQ(first_set_byte(two), 10U);
    EXPECT_EQ(last_set_byte(two), 8990U);
}

// The rows from first_row up to but not including end_row are kept. Set rows 2 and 6 of ten give 2
// and 7, a height of 5 with the blank rows 3 to 5 still inside.
struct TrimCase {
    const char* name;
    std::int32_t height;
    std::vector<std::int32_t> set_rows;
    std::int16_t first_row;
    std::int16_t end_row;
};

// Held whole, and read from a file through buffers large and small: the
// small one makes the search read many times in both directions.
const std::pair<bool, std::size_t> sources[] = {
    {false, 128 * 1024}, {true, 128 * 1024}, {true, 4096}};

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
        {"largest image, ends", 9999, {0, 9998}, 0, 9999},
        {"largest image, all blank", 9999, {}, 0, 9999},
    };
    for (const auto& [regular, buffer] : sources) {
        for (const auto& c : cases) {
            Pixels p(20, c.height);
            for (std::int32_t r : c.set_rows)
                p.set(r, 1, 0x40);
            Source s(p.file(), regular, buffer);
            // The band starts as the whole image, and the trim narrows it together with
            // image.height. An all-blank image keeps both as they were.
            KeptBand band = kept_band_whole(p.image);
            const Trim t = trim_blank_rows(p.image, band, s.src);
            EXPECT_EQ(t, c.set_rows.empty() ? Trim::all_blank : Trim::trimmed) << c.name;
            EXPECT_EQ(band.first_row, c.first_row) << c.name << " " << buffer;
            EXPECT_EQ(band.end_row, c.end_row) << c.name << " " << buffer;
            EXPECT_EQ(p.image.height, c.end_row - c.first_row) << c.name;
        }
    }
}

TEST(TrimBlankRows, ASetSpareBitKeepsTheRow)
{
    Pixels p(65, 4);  // 9 bytes, the last with seven spare bits
    // Pixels 0 to 64 take eight bytes and the top bit of the ninth, so 0x01 there is no pixel. The
    // search goes by whole bytes and keeps the row all the same.
    p.set(2, 8, 0x01);
    Source s(p.file(), false);
    KeptBand band = kept_band_whole(p.image);
    EXPECT_EQ(trim_blank_rows(p.image, band, s.src), Trim::trimmed);
    EXPECT_EQ(band.first_row, 2);
    EXPECT_EQ(band.end_row, 3);
}

TEST(TrimBlankRows, RowsTheFileLacksAreBlank)
{
    // Ten rows announced, the file ends inside row 6; row 5 is the last set.
    Pixels p(20, 10);
    p.set(2, 0, 0x01);
    p.set(5, 2, 0x10);
    for (const auto& [regular, buffer] : sources) {
        // 32 + 18 + 1 = 51 bytes hold rows 0 to 5 and one byte of row 6. The set byte of row 5 is
        // at offset 32 + 15 + 2 = 49 and so still in the file.
        Source s(p.file().substr(0, 32 + 3 * 6 + 1), regular, buffer);
        BitImage image = p.image;
        KeptBand band = kept_band_whole(image);
        EXPECT_EQ(trim_blank_rows(image, band, s.src), Trim::trimmed);
        EXPECT_EQ(band.first_row, 2);
        EXPECT_EQ(band.end_row, 6);
        // Cut before any set row: nothing left to find.
        Source none(p.file().substr(0, 32 + 3 * 2), regular, buffer);
        image = p.image;
        band = kept_band_whole(image);
        EXPECT_EQ(trim_blank_rows(image, band, none.src), Trim::all_blank);
        EXPECT_EQ(band.end_row, 10);
    }
}

TEST(TrimBlankRows, AReadErrorStopsTheSearch)
{
    Pixels p(20, 3000);
    p.set(2000, 0, 0x01);
    Source s(p.file(), true, 4096);
    // Row 2000 starts at 32 + 6000 = 6032, out of reach of one 4096-byte read at the start of the
    // rows, so the search has to read past offset 100 and fail. Unread rows must not pass for
    // blank ones.
    s.src.io.read_at = [](int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset,
                          std::size_t& got) {
        return offset > 100 ? EIO : sys_read_at(fd, buf, len, offset, got);
    };
    KeptBand band = kept_band_whole(p.image);
    EXPECT_EQ(trim_blank_rows(p.image, band, s.src), Trim::read_error);
}

TEST(FillRow, SetsEveryPixelBitAndNoSpareBit)
{
    struct Case {
        std::int32_t width;
        std::vector<std::uint8_t> head;  // the leading bytes
        std::uint8_t last;
    };
    // The last byte carries the remaining pixels from the top bit down: 20 pixels leave 4, giving
    // 0xF0; 9999 leave 7, giving 0xFE; a multiple of 8 gives 0xFF.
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
    // The cut applies to what the trim leaves: set rows 2 and 6 give the band 2 to 7, and count -1
    // makes it 3 to 6. At least one row has to remain, so -2 is fine for 6 rows and refused for 4.
    // A positive count adds margins on both sides, up to 9999 rows in all: 9997 + 2 fits, 9998 + 2
    // does not. The counts -32768 and 32767 would overflow if negated or doubled in 16 bits.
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
        Source s(p.file(), false);
        OutputPlan plan;
        const Selection got = select_output_rows(p.image, s.src, p.fill, c.mode, c.n, plan);
        ASSERT_EQ(got, c.result) << c.name;
        if (got != Selection::ok)
            continue;
        EXPECT_EQ(plan.band.first_row, c.first_row) << c.name;
        EXPECT_EQ(plan.band.end_row, c.end_row) << c.name;
        EXPECT_EQ(p.image.height, c.end_row - c.first_row) << c.name;
        // image.height covers the kept rows alone, plan.height the margins too: one kept row with
        // count 4999 gives 1 + 2 * 4999 = 9999. A negative count has already shortened the band
        // and adds no margin.
        EXPECT_EQ(plan.height, p.image.height + 2 * std::max<int>(c.n, 0)) << c.name;
        EXPECT_EQ(plan.margin_rows, std::max<int>(c.n, 0)) << c.name;
        EXPECT_EQ(plan.band_blank, c.set_rows.empty() && c.mode == ' ') << c.name;
        // Mode W sets the fill row whatever the count; the other modes leave it at the zeros
        // Pixels gave it, so their margins come out blank.
        const bool filled = c.mode == 'W' || c.mode == 'w';
        const std::vector<std::uint8_t> set{0xFF, 0xFF, 0xF0};
        const std::vector<std::uint8_t> zero(3);
        EXPECT_EQ(p.fill, filled ? set : zero) << c.name;
    }
}

// A whole run on the image's file, with the mode letter and the count;
// returns the file written, or "refused".
std::string edit(const Pixels& p, char mode, std::int16_t n)
{
    test::TempDir dir;
    const fs::path in = dir.path / "in.bid";
    const fs::path out = dir.path / "out.bid";
    test::write_file(in, p.file());
    const test::InProcess r =
        test::run_here({in.string(), out.string(), std::to_string(n), std::string(1, mode)});
    if (r.status != 0)
        return "refused";
    EXPECT_EQ(r.err, "");
    return test::read_file(out).value_or("missing");
}

TEST(WriteOutputImage, HeaderMarginsBandMargins)
{
    const std::string blank(3, '\0');
    const std::string set("\xFF\xFF\xF0", 3);
    {
        Pixels p(20, 10);
        p.set(3, 0, 0x81);
        // 20 pixels use only the upper half of the third byte, so 0x0F is spare bits alone. They
        // keep the row and reach the output unchanged. Rows 3 to 5 and two margins of two make 7
        // rows.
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
        // About three bytes in four are zero, so narrow images often begin or end with blank rows
        // for the trim to remove.
        for (auto& b : p.bytes)
            b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
        const std::string original(p.bytes.begin(), p.bytes.end());
        const auto bpr = static_cast<std::size_t>(p.image.bytes_per_row);

        const std::string once = edit(p, 'B', n);
        // A mismatch has to stop the test here: the copy below skips 32 bytes, more than the word
        // "refused" has, and a longer result would run past the end of back.bytes.
        ASSERT_EQ(once.size(),
                  32 + (static_cast<std::size_t>(height) + 2U * static_cast<std::size_t>(n)) * bpr);
        Pixels back(width, height + 2 * n);
        std::copy(once.begin() + 32, once.end(), back.bytes.begin());
        const std::string cut = edit(back, 'b', static_cast<std::int16_t>(-n));
        EXPECT_EQ(cut, test::bid_header(width, height) + original) << "trial " << trial;

        const std::string trimmed = edit(p, ' ', 0);
        // The height comes from the file length: 41 bytes at 3 a row give (41 - 32) / 3 = 3 rows.
        // The second run starts from that height, so the comparison below also checks the row
        // count in the first header.
        Pixels again(width, (static_cast<std::int32_t>(trimmed.size()) - 32) /
                                static_cast<std::int32_t>(bpr));
        std::copy(trimmed.begin() + 32, trimmed.end(), again.bytes.begin());
        EXPECT_EQ(edit(again, ' ', 0), trimmed) << "trial " << trial;
    }
}

}  // namespace
}  // namespace pelcrop
