/*
 * Turns the 32 header bytes into a BitImage record and a record back into header text. Reading
 * goes from the length check through the zero-byte and signature tests to the two number fields,
 * and the record is filled once these tests have passed. The values themselves are not judged
 * here: zero or negative sizes parse successfully, so callers must check the range.
 */
#include "bid/header.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace pelcrop {
namespace {

constexpr std::string_view signature = "Bit Image Data     \r\n";
constexpr std::size_t signature_offset = 10;
constexpr std::size_t checked_bytes = 31;  // byte 31 is never examined

constexpr bool is_field_space(std::uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool has_signature(std::span<const std::uint8_t, bid_header_size> bytes)
{
    auto tail = bytes.subspan(signature_offset, signature.size());
    return std::equal(tail.begin(), tail.end(), signature.begin(), signature.end(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

}  // namespace

// Four bytes bound the result to -999..9999, so the sum cannot overflow. "  12" gives 12, "-5 7"
// gives -5, and a lone sign gives 0.
std::int32_t bid_field_value(std::span<const std::uint8_t, 4> field)
{
    std::size_t i = 0;
    while (i < field.size() && is_field_space(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    std::int32_t value = 0;
    for (; i < field.size() && is_digit(field[i]); ++i)
        value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
}

bool bid_header_parse(BitImage& image, std::span<const std::uint8_t, bid_header_size> bytes)
{
    auto checked = bytes.first<checked_bytes>();
    if (std::find(checked.begin(), checked.end(), std::uint8_t{0}) != checked.end())
        return false;
    if (!has_signature(bytes))
        return false;
    // Width 9 gives 16 >> 3 = 2 bytes per row; width -999 gives -992 >> 3 = -124.
    image.width = bid_field_value(bytes.subspan<0, 4>());
    image.height = bid_field_value(bytes.subspan<5, 4>());
    // An arithmetic shift, so widths below 0 round towards minus infinity.
    image.bytes_per_row = static_cast<std::int16_t>((image.width + 7) >> 3);
    return true;
}

bool bid_header_read(BitImage& image, std::span<const std::uint8_t, bid_header_size> bytes,
                     std::size_t present)
{
    // The count is tested first, so filler bytes behind a short read are not parsed as a header.
    return present >= checked_bytes && bid_header_parse(image, bytes);
}

int bid_header_format(const BitImage& image, HeaderText& text)
{
    // The narrowing wraps: 40000 is printed as -25536, which makes the text longer than 32.
    const int width = static_cast<std::int16_t>(image.width);
    const int height = static_cast<std::int16_t>(image.height);
    return std::snprintf(text.data(), text.size(), "%4dx%4d Bit Image Data     \r\n\x1A", width,
                         height);
}

}  // namespace pelcrop
