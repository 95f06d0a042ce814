// The 32-byte header: check and parse, and the text that is written.
#pragma once

#include "bid/bit_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pelcrop {

// Value of a four-byte number field: leading white space (0x09..0x0D,
// blank), one optional sign, then digits up to the first other byte or the
// end of the field. No digits give 0.
std::int32_t bid_field_value(std::span<const std::uint8_t, 4> field);

// Checks the 32 header bytes. On success sets width, height and
// bytes_per_row and returns true; otherwise returns false and leaves the
// record as it was. Never touches `bits`. Byte 31 is not looked at.
bool bid_header_parse(BitImage& image, std::span<const std::uint8_t, bid_header_size> bytes);

// The header from the first bytes of a file, of which `present` exist: a
// file of fewer than 31 bytes is not Bit Image Data, since byte 31 may be
// missing but no other.
bool bid_header_read(BitImage& image, std::span<const std::uint8_t, bid_header_size> bytes,
                     std::size_t present);

// Room for the header text when a field is wider than four characters
// ("-32768"): the text is never cut short, so it must fit whole.
using HeaderText = std::array<char, 48>;

// Formats "%4dx%4d Bit Image Data     \r\n\x1A" from the low 16 bits of
// width and height, NUL-terminated; returns the length of the text, which
// is 32 whenever both values fit their fields.
int bid_header_format(const BitImage& image, HeaderText& text);

}  // namespace pelcrop
