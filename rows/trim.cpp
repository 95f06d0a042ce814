#include "rows/trim.h"

#include <algorithm>
#include <array>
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
    // Compared against zero bytes in blocks: the C library's memcmp uses
    // the widest vectors the processor has, so an all-blank image costs a
    // fraction of a byte loop. The result is the byte loop's.
    static constexpr std::array<std::uint8_t, 4096> zeros{};
    const std::uint8_t* p = row.data();
    for (std::size_t left = row.size(); left > 0;) {
        const std::size_t n = std::min(left, zeros.size());
        if (std::memcmp(p, zeros.data(), n) != 0)
            return true;
        p += n;
        left -= n;
    }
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
