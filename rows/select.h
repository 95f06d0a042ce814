// Margins and cutting: the mode letter, the fill row, the cut by a negative
// count, margins for a positive count, the output height and the order of
// the output rows.
#pragma once

#include "bid/bit_image.h"
#include "rows/trim.h"

#include <cstdint>
#include <cstdio>
#include <span>

namespace pelcrop {

enum class Selection {
    ok,            // the output can be written
    out_of_range,  // a cut of 2|n| rows leaves no row
    too_high,      // the output height does not fit the header's field
};

// Output height: the kept height plus n margin rows at each end for n > 0,
// the kept height otherwise. Computed in 32 bits, so it never wraps.
std::int32_t output_height(std::int32_t kept, std::int16_t n);

// Sets every pixel bit of the fill row and leaves its spare bits clear.
void fill_row_set_pixels(std::span<std::uint8_t> fill_row, std::int32_t width);

// Settles everything before the output is opened: the mode letter's step
// ("B"/"b" and "W"/"w" keep the whole image, "W"/"w" also fill the margin
// row; anything else trims), the cut for n < 0, and height = kept height.
// The fill row arrives zero-filled. On a status other than ok nothing may
// be written.
Selection select_output_rows(BitImage& image, KeptBand& band, std::span<std::uint8_t> fill_row,
                             char mode, std::int16_t n);

// Writes header, n leading margin rows, the kept band and n trailing margin
// rows (margins only for n > 0), and sets height to the output height.
// Stops at the first write the stream does not take and returns false.
bool write_output_image(BitImage& image, const KeptBand& band,
                        std::span<const std::uint8_t> fill_row, std::int16_t n, std::FILE* out);

}  // namespace pelcrop
