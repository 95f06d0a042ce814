// Rows in and out at the level of files. The input is read only where the
// rows decide, through one reused buffer, or held whole when it is no
// regular file; the output takes the header, blocks of rows, zeros and the
// kept band, which the kernel copies from file to file where it can.
#pragma once

#include "bid/bit_image.h"
#include "bid/sys.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelcrop {

enum class IoStatus { ok, read_error, write_error };

// The calls that move the rows; a test puts a fault in their place.
struct IoOps {
    int (*read_at)(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset,
                   std::size_t& got) = sys_read_at;
    CopyStep (*fast_copy)(int in, std::uint64_t in_offset, int out,
                          std::uint64_t len) = sys_fast_copy;
};

// The input file, addressed by byte offset from its start (the header is
// at 0). Bytes past the end of the file read as zero.
struct RowSource {
    int fd = -1;
    bool regular = false;                 // read where needed; else held whole
    std::span<const std::uint8_t> whole;  // a non-regular input's bytes
    std::uint64_t size = 0;               // bytes the file had when it was opened
    std::span<std::uint8_t> buffer;       // one reused read buffer
    std::uint64_t window_offset = 0;      // the file bytes the buffer holds now
    std::size_t window_size = 0;
    IoOps io;
};

// The first read of a regular file: its first page, unless the whole file
// fits the buffer. The search's first rows lie inside it.
inline constexpr std::size_t bid_first_read = 4096;

struct Fetched {
    std::span<const std::uint8_t> bytes;  // exactly the bytes asked for
    std::size_t present = 0;              // how many of them the file still had
};

// The first bytes of the input, with the header in the first 32: from a
// regular file the first page, so that the top rows need no second read;
// from a pipe or a device only the header.
IoStatus bid_source_start(RowSource& src, Fetched& head);

// A non-regular input read to its end into `block`: zero-filled, as large
// as the header says the file is, the header included. What the input
// lacks stays zero.
IoStatus bid_source_hold_whole(RowSource& src, std::span<std::uint8_t> block);

// Bytes [offset, offset + len) of the input, len at most the buffer's size;
// valid until the next fetch. A read error is the only failure.
IoStatus bid_source_fetch(RowSource& src, std::uint64_t offset, std::size_t len, Fetched& out);

// The output, written from its start, one piece after the other.
struct RowSink {
    int fd = -1;
    bool regular = false;             // may grow by zeros and take kernel copies
    std::uint64_t offset = 0;         // bytes written so far
    std::span<std::uint8_t> scratch;  // for runs of zeros and repeated rows
};

IoStatus bid_sink_write(RowSink& sink, std::span<const std::uint8_t> bytes);

// The header "%4dx%4d Bit Image Data     \r\n\x1A": exactly 32 bytes.
IoStatus bid_header_write(RowSink& sink, const BitImage& image);

// `len` zero bytes: a regular output grows by them, others are written.
IoStatus bid_sink_zeros(RowSink& sink, std::uint64_t len);

// `count` copies of `row`, many to a write.
IoStatus bid_rows_repeat(RowSink& sink, std::span<const std::uint8_t> row, std::int32_t count);

// Input bytes [offset, offset + len) to the output, by the kernel where it
// can and through the buffer from wherever it stopped; bytes the file no
// longer has go out as zeros, so the output keeps its announced size.
IoStatus bid_rows_copy(RowSource& src, RowSink& sink, std::uint64_t offset, std::uint64_t len);

}  // namespace pelcrop
