#include "bid/rows_io.h"

namespace pelcrop {

void bid_rows_read(const BitImage& image, std::FILE* in)
{
    const std::int32_t size = bid_block_size(image.height, image.bytes_per_row);
    if (size > 0)
        (void)std::fread(image.bits, 1, static_cast<std::size_t>(size), in);
}

bool bid_rows_write(const std::uint8_t* start, std::int32_t row_count, std::int16_t bytes_per_row,
                    std::FILE* out)
{
    const std::int32_t size = bid_block_size(row_count, bytes_per_row);
    if (size <= 0)
        return true;
    const auto count = static_cast<std::size_t>(size);
    return std::fwrite(start, 1, count, out) == count;
}

}  // namespace pelcrop
