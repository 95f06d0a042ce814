// The 32-byte header: check and parse, format and write.
#pragma once

#include "bid/bit_image.h"

#include <array>
#include <cstdint>
#include <cstdio>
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

// Reads the header from a stream at its start and parses it. A stream that
// yields fewer than 31 bytes is not Bit Image Data. Afterwards the stream
// stands at row 0.
bool bid_header_read(BitImage& image, std::FILE* in);

// Room for the header text when a field is wider than four characters
// ("-32768"): the text is never cut short, so it must fit whole.
using HeaderText = std::array<char, 48>;

// Formats "%4dx%4d Bit Image Data     \r\n\x1A" from the low 16 bits of
// width and height, NUL-terminated; returns the length of the text, which
// is 32 whenever both values fit their fields.
int bid_header_format(const BitImage& image, HeaderText& text);

// Writes exactly the 32 header bytes, never the NUL. Returns false when the
// stream did not take them all.
bool bid_header_write(const BitImage& image, std::FILE* out);

}  // namespace pelcrop
