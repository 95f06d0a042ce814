// Blank-row trimming: the kept band and the search for the first and the
// last row that hold a set bit. The search reads only the rows it tests:
// from the top down to the first row with a set bit, then from the bottom
// up to the last one. The rows between are never looked at.
#pragma once

#include "bid/bit_image.h"
#include "bid/rows_io.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelcrop {

// The rows that go to the output: [first_row, end_row) of the image, one
// contiguous run in the file. Trimming and cutting only move its ends
// inwards.
struct KeptBand {
    std::int16_t first_row;
    std::int16_t end_row;
};

// The band that covers every row of the image.
KeptBand kept_band_whole(const BitImage& image);

// Kept height end_row - first_row: the 16-bit difference read as unsigned.
std::int32_t kept_height(const KeptBand& band);

// Offset of the first, or of the last, non-zero byte; the size when every
// byte is zero. Whole bytes are tested, so a set spare bit counts.
std::size_t first_set_byte(std::span<const std::uint8_t> bytes);
std::size_t last_set_byte(std::span<const std::uint8_t> bytes);

// True when any byte of the row is non-zero. An empty row has no set bit.
bool row_has_set_bits(std::span<const std::uint8_t> row);

enum class Trim {
    trimmed,     // the band runs from the first to the last row with a set bit
    all_blank,   // no row has a set bit: the band stays the whole image
    read_error,  // the input could not be read
};

// Narrows a whole-image band to the rows from the first to the last row
// with a set bit, reading them from `src`, and sets height to the kept
// height. An image without any set bit keeps its band whole.
Trim trim_blank_rows(BitImage& image, KeptBand& band, RowSource& src);

}  // namespace pelcrop
