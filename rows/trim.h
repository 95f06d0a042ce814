// Blank-row trimming: the kept band and the search for the first and the
// last row that hold a set bit.
#pragma once

#include "bid/bit_image.h"

#include <cstdint>
#include <span>

namespace pelcrop {

// The rows that go to the output: [first_row, end_row) of `bits`, one
// contiguous block. Trimming and cutting only move its ends inwards.
struct KeptBand {
    std::int16_t first_row;
    std::int16_t end_row;
};

// The band that covers every loaded row.
KeptBand kept_band_whole(const BitImage& image);

// Kept height end_row - first_row: the 16-bit difference read as unsigned.
std::int32_t kept_height(const KeptBand& band);

// True when any byte of the row is non-zero. Whole bytes are tested, so a
// set spare bit counts. An empty row has no set bit.
bool row_has_set_bits(std::span<const std::uint8_t> row);

// Narrows a whole-image band to the rows from the first to the last row
// with a set bit, and sets height to the kept height. An image without any
// set bit keeps its band whole. Cannot fail.
void trim_blank_rows(BitImage& image, KeptBand& band);

}  // namespace pelcrop
