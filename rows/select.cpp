#include "rows/select.h"

#include "bid/header.h"
#include "bid/rows_io.h"

#include <cstddef>

namespace pelcrop {
namespace {

enum class Mode { trim, blank_margins, set_margins };

Mode mode_of(char letter)
{
    switch (letter) {
    case 'B':
    case 'b':
        return Mode::blank_margins;
    case 'W':
    case 'w':
        return Mode::set_margins;
    default:
        return Mode::trim;
    }
}

bool write_margins(std::span<const std::uint8_t> fill_row, std::int16_t n, std::FILE* out)
{
    const auto bpr = static_cast<std::int16_t>(fill_row.size());
    for (std::int16_t i = 0; i < n; ++i)
        if (!bid_rows_write(fill_row.data(), 1, bpr, out))
            return false;
    return true;
}

}  // namespace

std::int32_t output_height(std::int32_t kept, std::int16_t n)
{
    return n > 0 ? kept + 2 * std::int32_t{n} : kept;
}

void fill_row_set_pixels(std::span<std::uint8_t> fill_row, std::int32_t width)
{
    auto remaining = static_cast<std::int16_t>(width);
    for (std::uint8_t& byte : fill_row) {
        if (remaining >= 8)
            byte = 0xFF;
        else if (remaining > 0)
            byte = static_cast<std::uint8_t>((0xFF00U >> remaining) & 0xFFU);
        else
            byte = 0x00;  // only if the row is longer than the width asks
        remaining = static_cast<std::int16_t>(remaining - 8);
    }
}

Selection select_output_rows(BitImage& image, KeptBand& band, std::span<std::uint8_t> fill_row,
                             char mode, std::int16_t n)
{
    switch (mode_of(mode)) {
    case Mode::trim:
        trim_blank_rows(image, band);
        break;
    case Mode::set_margins:
        fill_row_set_pixels(fill_row, image.width);
        break;
    case Mode::blank_margins:
        break;
    }
    if (n < 0) {
        const std::int32_t cut = -std::int32_t{n};
        if (2 * cut >= kept_height(band))
            return Selection::out_of_range;
        band.first_row = static_cast<std::int16_t>(band.first_row + cut);
        band.end_row = static_cast<std::int16_t>(band.end_row - cut);
    }
    image.height = kept_height(band);
    if (output_height(image.height, n) > bid_field_max)
        return Selection::too_high;
    return Selection::ok;
}

bool write_output_image(BitImage& image, const KeptBand& band,
                        std::span<const std::uint8_t> fill_row, std::int16_t n, std::FILE* out)
{
    const std::int32_t kept = kept_height(band);
    image.height = output_height(kept, n);
    const std::uint8_t* first = image.bits + static_cast<std::size_t>(band.first_row) *
                                                 static_cast<std::size_t>(image.bytes_per_row);
    return bid_header_write(image, out) && write_margins(fill_row, n, out) &&
           bid_rows_write(first, kept, image.bytes_per_row, out) && write_margins(fill_row, n, out);
}

}  // namespace pelcrop
