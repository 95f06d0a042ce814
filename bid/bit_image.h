// The Bit Image Data file and the in-memory image record.
//
// A .bid file is a 32-byte text header followed directly by the pixel rows:
//
//   offset size  content
//    0      4    width, decimal, right-aligned ("%4d")
//    4      1    "x"      (the reader accepts any byte but 0x00)
//    5      4    height, same form as the width
//    9      1    a blank  (the reader accepts any byte but 0x00)
//   10     21    signature "Bit Image Data     \r\n", matched byte for byte
//   31      1    0x1A     (never examined; may be missing at end of file)
//
// None of bytes 0..30 may be 0x00. Then `height` rows of `bytes_per_row`
// bytes, row 0 first, nothing between rows. Eight pixels to a byte, the
// first pixel of each group in the most significant bit. When the width is
// not a multiple of 8 the low bits of a row's last byte are spare bits:
// they belong to no pixel, yet they are carried through untouched and count
// as set wherever whole bytes are tested. Bytes after the last row are
// ignored; a file that ends early reads as zero bytes from there on.
#pragma once

#include <cstdint>

namespace pelcrop {

inline constexpr int bid_header_size = 32;
// The number fields are four characters wide.
inline constexpr std::int32_t bid_field_max = 9999;

// The image as the header describes it. The rows stay in the file and are
// read where they are needed.
struct BitImage {
    std::int32_t width;          // pixels per row, as read; never changed
    std::int32_t height;         // rows: as read, then kept
    std::int16_t bytes_per_row;  // floor((width + 7) / 8)
};

// Byte count of `rows` rows: the 32-bit signed product, as the buffer
// request and the block transfers use it. Within header limits it cannot
// overflow (|rows| <= 9999, |bytes_per_row| <= 1250).
constexpr std::int32_t bid_block_size(std::int32_t rows, std::int16_t bytes_per_row)
{
    return rows * std::int32_t{bytes_per_row};
}

// Where row r starts in the file.
constexpr std::uint64_t bid_row_offset(std::int32_t r, std::int16_t bytes_per_row)
{
    return bid_header_size +
           static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(bytes_per_row);
}

}  // namespace pelcrop
