// Row input and output: whole blocks of rows, moved as raw bytes.
#pragma once

#include "bid/bit_image.h"

#include <cstdint>
#include <cstdio>

namespace pelcrop {

// Reads height x bytes_per_row bytes into `bits`, from a stream standing at
// row 0. A file that ends early leaves the rest of `bits` as it was (zero,
// as the driver obtains it); that is no error, so nothing is reported.
void bid_rows_read(const BitImage& image, std::FILE* in);

// Writes row_count x bytes_per_row bytes starting at `start` (a row inside
// `bits`, or the fill row) as one block. A count of 0 writes nothing.
// Returns false when the stream did not take every byte.
bool bid_rows_write(const std::uint8_t* start, std::int32_t row_count, std::int16_t bytes_per_row,
                    std::FILE* out);

}  // namespace pelcrop
