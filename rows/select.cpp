/*
 * Turns an image's size, a mode letter and a signed count into a plan of the output rows. The mode
 * step runs first, so a negative count cuts into the trimmed band rather than the original image.
 * Margins come last and enter only the plan's height, while image.height ends as the kept height
 * alone.
 */
#include "rows/select.h"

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
    // Every other character lands here, the null character included, so trimming is the default.
    default:
        return Mode::trim;
    }
}

// The mode letter's step: trimming, or the fill row for mode W.
Selection apply_mode(BitImage& image, RowSource& src, std::span<std::uint8_t> fill_row, Mode mode,
                     OutputPlan& plan)
{
    switch (mode) {
    case Mode::trim:
        switch (trim_blank_rows(image, plan.band, src)) {
        case Trim::read_error:
            return Selection::read_error;
        case Trim::all_blank:
            // The band and image.height stay whole here, so a cut or margins still apply to an
            // all-blank image.
            plan.band_blank = true;
            break;
        case Trim::trimmed:
            break;
        }
        break;
    case Mode::set_margins:
        fill_row_set_pixels(fill_row, image.width);
        plan.set_margins = true;
        break;
    case Mode::blank_margins:
        break;
    }
    return Selection::ok;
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
        // Pixels fill from the high bit down: width 20 gives 0xFF, 0xFF, then with 4 left 0xFF00
        // >> 4 = 0x0FF0, masked to 0xF0.
        if (remaining >= 8)
            byte = 0xFF;
        else if (remaining > 0)
            byte = static_cast<std::uint8_t>((0xFF00U >> remaining) & 0xFFU);
        else
            byte = 0x00;  // only if the row is longer than the width asks
        remaining = static_cast<std::int16_t>(remaining - 8);
    }
}

Selection select_output_rows(BitImage& image, RowSource& src, std::span<std::uint8_t> fill_row,
                             char mode, std::int16_t n, OutputPlan& plan)
{
    plan = OutputPlan{kept_band_whole(image)};
    if (const Selection s = apply_mode(image, src, fill_row, mode_of(mode), plan);
        s != Selection::ok)
        return s;
    KeptBand& band = plan.band;
    if (n < 0) {
        const std::int32_t cut = -std::int32_t{n};
        // Equality is refused too: with 10 kept rows, n = -5 would leave none, while n = -4 leaves
        // 2.
        if (2 * cut >= kept_height(band))
            return Selection::out_of_range;
        band.first_row = static_cast<std::int16_t>(band.first_row + cut);
        band.end_row = static_cast<std::int16_t>(band.end_row - cut);
    }
    image.height = kept_height(band);
    plan.height = output_height(image.height, n);
    plan.margin_rows = n > 0 ? n : 0;
    // By now image and plan are already updated, so only the status tells the caller that the plan
    // is unusable.
    if (plan.height > bid_field_max)
        return Selection::too_high;
    return Selection::ok;
}

}  // namespace pelcrop
