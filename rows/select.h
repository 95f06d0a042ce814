// Margins and cutting: the mode letter, the fill row, the cut by a negative
// count, margins for a positive count and the output height. The result is
// a plan of what the output holds, in its order; writing it is the
// driver's.
#pragma once

#include "bid/bit_image.h"
#include "bid/rows_io.h"
#include "rows/trim.h"

#include <cstdint>
#include <span>

namespace pelcrop {

enum class Selection {
    ok,            // the output can be written
    out_of_range,  // a cut of 2|n| rows leaves no row
    too_high,      // the output height does not fit the header's field
    read_error,    // the search could not read the input
};

// The output, in order: the header for `height` rows, `margin_rows` margin
// rows, the kept band, `margin_rows` margin rows.
struct OutputPlan {
    KeptBand band{};
    std::int32_t height = 0;       // rows the header announces
    std::int32_t margin_rows = 0;  // at each end
    bool set_margins = false;      // margins are the fill row with its pixels set
    bool band_blank = false;       // the search found no set bit: zeros, never read
};

// Output height: the kept height plus n margin rows at each end for n > 0,
// the kept height otherwise. Computed in 32 bits, so it never wraps.
std::int32_t output_height(std::int32_t kept, std::int16_t n);

// Sets every pixel bit of the fill row and leaves its spare bits clear.
void fill_row_set_pixels(std::span<std::uint8_t> fill_row, std::int32_t width);

// Settles everything before the output is opened: the mode letter's step
// ("B"/"b" and "W"/"w" keep the whole image, "W"/"w" also fill the margin
// row; anything else trims, reading `src`), the cut for n < 0, height =
// kept height, and the plan. The fill row arrives zero-filled. On a status
// other than ok nothing may be written.
Selection select_output_rows(BitImage& image, RowSource& src, std::span<std::uint8_t> fill_row,
                             char mode, std::int16_t n, OutputPlan& plan);

}  // namespace pelcrop
