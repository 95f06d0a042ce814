#include "rows/trim.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pelcrop {
namespace {

// Compared against zero bytes in blocks: the C library's memcmp uses the
// widest vectors the processor has, so an all-blank image costs a fraction
// of a byte loop. Only the block with the hit is walked byte by byte.
constexpr std::size_t zero_block = 4096;
constexpr std::array<std::uint8_t, zero_block> zeros{};

bool is_zero(const std::uint8_t* p, std::size_t n)
{
    return std::memcmp(p, zeros.data(), n) == 0;
}

std::int32_t rows_for(std::size_t bytes, std::int16_t bpr)
{
    return std::max<std::int32_t>(1,
                                  static_cast<std::int32_t>(bytes / static_cast<std::size_t>(bpr)));
}

std::size_t bytes_of(std::int32_t rows, std::int16_t bpr)
{
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(bpr);
}

// The first row with a set bit, or height when there is none.
IoStatus search_down(const BitImage& image, RowSource& src, std::int32_t& first)
{
    const std::int16_t bpr = image.bytes_per_row;
    // The first read ends inside the page that holds the header, which the
    // header's read brought in already; each later read is twice the last,
    // up to the buffer's size: few calls for a band near the ends, large
    // ones for a long blank stretch.
    std::size_t read = bid_first_read - bid_header_size;
    for (first = 0; first < image.height;) {
        const std::int32_t n = std::min(rows_for(read, bpr), image.height - first);
        Fetched f;
        if (bid_source_fetch(src, bid_row_offset(first, bpr), bytes_of(n, bpr), f) != IoStatus::ok)
            return IoStatus::read_error;
        if (const std::size_t at = first_set_byte(f.bytes); at < f.bytes.size()) {
            first += static_cast<std::int32_t>(at / static_cast<std::size_t>(bpr));
            return IoStatus::ok;
        }
        first += n;
        if (f.present < f.bytes.size())
            first = image.height;  // the file ends here: the rest is zero
        read = std::min(read * 2, src.buffer.size());
    }
    return IoStatus::ok;
}

// Rows that start at or past the end of the file are zero and need no read.
std::int32_t rows_in_file(const BitImage& image, const RowSource& src)
{
    if (src.size <= bid_header_size)
        return 0;
    const auto bpr = static_cast<std::uint64_t>(image.bytes_per_row);
    const std::uint64_t rows = (src.size - bid_header_size + bpr - 1) / bpr;
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(image.height)));
}

// One past the last row with a set bit, searching from the bottom up to
// `first`, the row the search down found.
IoStatus search_up(const BitImage& image, RowSource& src, std::int32_t first, std::int32_t& end)
{
    const std::int16_t bpr = image.bytes_per_row;
    std::size_t read = bid_first_read;
    for (end = std::max(rows_in_file(image, src), first + 1); end > first;) {
        const std::int32_t n = std::min(rows_for(read, bpr), end - first);
        Fetched f;
        if (bid_source_fetch(src, bid_row_offset(end - n, bpr), bytes_of(n, bpr), f) !=
            IoStatus::ok)
            return IoStatus::read_error;
        if (const std::size_t at = last_set_byte(f.bytes); at < f.bytes.size()) {
            end = end - n + static_cast<std::int32_t>(at / static_cast<std::size_t>(bpr)) + 1;
            return IoStatus::ok;
        }
        end -= n;
        read = std::min(read * 2, src.buffer.size());
    }
    // The row found on the way down has lost its bits since: the file
    // changed under the run. That row still ends the band.
    end = first + 1;
    return IoStatus::ok;
}

}  // namespace

KeptBand kept_band_whole(const BitImage& image)
{
    return {0, static_cast<std::int16_t>(image.height)};
}

std::int32_t kept_height(const KeptBand& band)
{
    return static_cast<std::uint16_t>(band.end_row - band.first_row);
}

std::size_t first_set_byte(std::span<const std::uint8_t> bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += zero_block) {
        const std::size_t n = std::min(zero_block, bytes.size() - at);
        if (!is_zero(bytes.data() + at, n))
            return static_cast<std::size_t>(
                std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                             [](std::uint8_t b) { return b != 0; }) -
                bytes.begin());
    }
    return bytes.size();
}

std::size_t last_set_byte(std::span<const std::uint8_t> bytes)
{
    for (std::size_t end = bytes.size(); end > 0;) {
        const std::size_t n = std::min(zero_block, end);
        end -= n;
        if (is_zero(bytes.data() + end, n))
            continue;
        for (std::size_t i = end + n; i-- > end;)
            if (bytes[i] != 0)
                return i;
    }
    return bytes.size();
}

bool row_has_set_bits(std::span<const std::uint8_t> row)
{
    return first_set_byte(row) < row.size();
}

Trim trim_blank_rows(BitImage& image, KeptBand& band, RowSource& src)
{
    std::int32_t first = 0;
    if (search_down(image, src, first) != IoStatus::ok)
        return Trim::read_error;
    // No set bit anywhere: the image passes through whole, and the search
    // up could not find anything either.
    if (first >= image.height)
        return Trim::all_blank;
    std::int32_t end = 0;
    if (search_up(image, src, first, end) != IoStatus::ok)
        return Trim::read_error;
    band.first_row = static_cast<std::int16_t>(first);
    band.end_row = static_cast<std::int16_t>(end);
    image.height = kept_height(band);
    return Trim::trimmed;
}

}  // namespace pelcrop
