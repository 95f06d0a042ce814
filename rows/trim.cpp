#include "rows/trim.h"

#include <cstddef>
#include <cstring>

namespace pelcrop {
namespace {

std::span<const std::uint8_t> image_row(const BitImage& image, std::int32_t r)
{
    const auto bpr = static_cast<std::size_t>(image.bytes_per_row);
    return {image.bits + static_cast<std::size_t>(r) * bpr, bpr};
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

bool row_has_set_bits(std::span<const std::uint8_t> row)
{
    // Eight bytes at a time: it finds the same rows as a byte loop, but
    // an all-blank image costs a fraction of the time.
    const std::uint8_t* p = row.data();
    std::size_t left = row.size();
    for (; left >= 32; p += 32, left -= 32) {
        std::uint64_t w[4] = {};
        std::memcpy(w, p, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            return true;
    }
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, sizeof w);
        if (w != 0)
            return true;
    }
    for (; left > 0; ++p, --left)
        if (*p != 0)
            return true;
    return false;
}

void trim_blank_rows(BitImage& image, KeptBand& band)
{
    std::int32_t first = 0;
    while (first < image.height && !row_has_set_bits(image_row(image, first)))
        ++first;
    // No set bit anywhere: the image passes through whole, and the
    // backward search could not find anything either.
    if (first == image.height)
        return;
    std::int32_t end = image.height;
    while (!row_has_set_bits(image_row(image, end - 1)))
        --end;
    band.first_row = static_cast<std::int16_t>(first);
    band.end_row = static_cast<std::int16_t>(end);
    image.height = kept_height(band);
}

}  // namespace pelcrop
