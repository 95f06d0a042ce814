/*
 * Moves header and rows between a RowSource and a RowSink. A regular input is read at offsets
 * through one buffer, whose window fields say which file bytes it holds; any other input is read
 * in sequence, so bid_source_start must come first and bid_source_hold_whole next, before rows are
 * fetched. Both kinds then answer through bid_source_fetch, which pads with zeros past the end. On
 * the output side, each successful step advances the sink's offset to match the descriptor's
 * position.
 */
#include "bid/rows_io.h"

#include "bid/header.h"

#include <algorithm>
#include <cstring>

namespace pelcrop {
namespace {

// Below this a kernel copy costs more calls than it saves.
constexpr std::uint64_t fast_copy_least = std::uint64_t{64} * 1024;

// The offset moves once the whole piece is out; a failed write leaves it where it was.
IoStatus write_bytes(RowSink& sink, const std::uint8_t* p, std::size_t len)
{
    if (sys_write_all(sink.fd, p, len) != 0)
        return IoStatus::write_error;
    sink.offset += len;
    return IoStatus::ok;
}

IoStatus write_zeros(RowSink& sink, std::uint64_t len)
{
    // Only as much of the scratch is cleared as will be used, and the same block serves each
    // write: 10 zeros with a scratch of 4 go out as 4, 4 and 2. The scratch must not be empty, or
    // the loop would not advance.
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(len, sink.scratch.size()));
    std::fill_n(sink.scratch.begin(), block, std::uint8_t{0});
    while (len > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(len, block));
        if (write_bytes(sink, sink.scratch.data(), n) != IoStatus::ok)
            return IoStatus::write_error;
        len -= n;
    }
    return IoStatus::ok;
}

// The kernel takes what it can of the band; the buffer does the rest.
IoStatus copy_fast(RowSource& src, RowSink& sink, std::uint64_t& offset, std::uint64_t& len)
{
    // Returning ok with nothing moved hands the entire range to the caller's buffer loop.
    if (!sink.regular || !src.regular || src.io.fast_copy == nullptr || len < fast_copy_least)
        return IoStatus::ok;
    const CopyStep step = src.io.fast_copy(src.fd, offset, sink.fd, len);
    // The moved bytes are counted before the error is looked at, because they are in the output
    // even when a later one was refused. The caller's offset and len advance with them, so its
    // loop resumes at the first byte not yet copied.
    sink.offset += step.moved;
    offset += step.moved;
    len -= step.moved;
    return step.write_error != 0 ? IoStatus::write_error : IoStatus::ok;
}

// How many of the `len` bytes from `offset` lie before `end`.
std::size_t bytes_before(std::uint64_t end, std::uint64_t offset, std::size_t len)
{
    // With end 100, offset 90 and len 20 this gives 10. The comparison keeps the unsigned
    // subtraction from wrapping when offset is past the end.
    return static_cast<std::size_t>(std::min<std::uint64_t>(len, end > offset ? end - offset : 0));
}

// From an input held whole: in place, or through the buffer for a request
// that runs past what is held.
IoStatus fetch_held(RowSource& src, std::uint64_t offset, std::size_t len, Fetched& out)
{
    // The held block may be larger than the data that arrived, so the smaller of the two sizes
    // decides. With 100 bytes in a block of 132, a fetch of 20 at 90 is served in place with
    // present 10.
    const std::size_t present =
        bytes_before(std::min<std::uint64_t>(src.size, src.whole.size()), offset, len);
    if (offset + len <= src.whole.size()) {
        out = {src.whole.subspan(static_cast<std::size_t>(offset), len), present};
        return IoStatus::ok;
    }
    // An offset past the held bytes gives present 0, and no iterator may then be formed from it.
    if (present > 0)
        std::copy_n(src.whole.begin() + static_cast<std::ptrdiff_t>(offset), present,
                    src.buffer.begin());
    std::fill(src.buffer.begin() + static_cast<std::ptrdiff_t>(present),
              src.buffer.begin() + static_cast<std::ptrdiff_t>(len), std::uint8_t{0});
    out = {src.buffer.first(len), present};
    return IoStatus::ok;
}

}  // namespace

IoStatus bid_source_start(RowSource& src, Fetched& head)
{
    if (src.regular) {
        // A file that fits the buffer is read in one go: every later fetch
        // finds its bytes there.
        const std::size_t len = src.size <= src.buffer.size()
                                    ? std::max(bid_first_read, static_cast<std::size_t>(src.size))
                                    : bid_first_read;
        return bid_source_fetch(src, 0, std::min(len, src.buffer.size()), head);
    }
    // This read moves the descriptor past the header, which therefore stays in the buffer for
    // bid_source_hold_whole to pick up.
    std::size_t got = 0;
    if (sys_read(src.fd, src.buffer.data(), bid_header_size, got) != 0)
        return IoStatus::read_error;
    std::fill(src.buffer.begin() + static_cast<std::ptrdiff_t>(got),
              src.buffer.begin() + bid_header_size, std::uint8_t{0});
    head = {src.buffer.first(bid_header_size), got};
    return IoStatus::ok;
}

IoStatus bid_source_hold_whole(RowSource& src, std::span<std::uint8_t> block)
{
    // The buffer must still hold the header from bid_source_start. The block needs room for at
    // least 32 bytes and must outlive the source's use of it, since whole only refers to it.
    std::copy_n(src.buffer.begin(), bid_header_size, block.begin());
    std::size_t got = 0;
    if (sys_read(src.fd, block.data() + bid_header_size, block.size() - bid_header_size, got) != 0)
        return IoStatus::read_error;
    src.whole = block;
    src.size = bid_header_size + got;
    return IoStatus::ok;
}

IoStatus bid_source_fetch(RowSource& src, std::uint64_t offset, std::size_t len, Fetched& out)
{
    if (!src.regular)
        return fetch_held(src, offset, len, out);
    // The request must lie entirely inside the window. With bytes 0..4095 held, 1250 bytes at 32
    // are served from the buffer, but 200 at 4000 end at 4200 and are read anew.
    if (offset >= src.window_offset && offset + len <= src.window_offset + src.window_size) {
        const auto at = static_cast<std::size_t>(offset - src.window_offset);
        out = {src.buffer.subspan(at, len), bytes_before(src.size, offset, len)};
        return IoStatus::ok;
    }
    std::size_t got = 0;
    // The read overwrites the buffer, so the old window is dropped first; after a failure no stale
    // range can match.
    src.window_size = 0;
    if (src.io.read_at(src.fd, src.buffer.data(), len, offset, got) != 0)
        return IoStatus::read_error;
    std::fill(src.buffer.begin() + static_cast<std::ptrdiff_t>(got),
              src.buffer.begin() + static_cast<std::ptrdiff_t>(len), std::uint8_t{0});
    // The window spans all len bytes, zero padding included, so a repeated request past the end
    // needs no second read.
    src.window_offset = offset;
    src.window_size = len;
    // What the file holds is what the reads find, whatever it was at the start.
    src.size = got < len ? offset + got : std::max<std::uint64_t>(src.size, offset + got);
    // A short read can lower the size: 500 bytes found of 4096 asked for at 4096 make it 4596. A
    // full read can only raise it.
    out = {src.buffer.first(len), got};
    return IoStatus::ok;
}

IoStatus bid_sink_write(RowSink& sink, std::span<const std::uint8_t> bytes)
{
    return write_bytes(sink, bytes.data(), bytes.size());
}

IoStatus bid_header_write(RowSink& sink, const BitImage& image)
{
    HeaderText text{};
    bid_header_format(image, text);
    // Exactly 32 bytes go out whatever length was formatted, so width and height must each fit
    // four characters.
    return write_bytes(sink, reinterpret_cast<const std::uint8_t*>(text.data()), bid_header_size);
}

IoStatus bid_sink_zeros(RowSink& sink, std::uint64_t len)
{
    // Growing the file bypasses write_bytes, so the offset is advanced here. When it fails, the
    // offset is unchanged and the zeros are written from there.
    if (sink.regular && sys_extend(sink.fd, sink.offset, len)) {
        sink.offset += len;
        return IoStatus::ok;
    }
    return write_zeros(sink, len);
}

IoStatus bid_rows_repeat(RowSink& sink, std::span<const std::uint8_t> row, std::int32_t count)
{
    // An empty row must leave here, as its size is a divisor below.
    if (row.empty() || count <= 0)
        return IoStatus::ok;
    if (row.size() > sink.scratch.size()) {
        for (std::int32_t i = 0; i < count; ++i)
            if (write_bytes(sink, row.data(), row.size()) != IoStatus::ok)
                return IoStatus::write_error;
        return IoStatus::ok;
    }
    // A scratch of 4096 holds 3 rows of 1250, so 10 copies go out as 3, 3, 3 and 1. The scratch is
    // filled once, with no more rows than count asks for.
    const std::size_t per_write = std::max<std::size_t>(1, sink.scratch.size() / row.size());
    const std::size_t filled = std::min(per_write, static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < filled; ++i)
        std::copy(row.begin(), row.end(),
                  sink.scratch.begin() + static_cast<std::ptrdiff_t>(i * row.size()));
    for (auto left = static_cast<std::size_t>(count); left > 0;) {
        const std::size_t rows = std::min(left, filled);
        if (write_bytes(sink, sink.scratch.data(), rows * row.size()) != IoStatus::ok)
            return IoStatus::write_error;
        left -= rows;
    }
    return IoStatus::ok;
}

IoStatus bid_rows_copy(RowSource& src, RowSink& sink, std::uint64_t offset, std::uint64_t len)
{
    // Only a refused write is an error here; where the kernel copy merely stopped, the loop goes
    // on and meets any read error itself.
    if (copy_fast(src, sink, offset, len) != IoStatus::ok)
        return IoStatus::write_error;
    while (len > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(len, src.buffer.size()));
        Fetched got;
        if (bid_source_fetch(src, offset, n, got) != IoStatus::ok)
            return IoStatus::read_error;
        // A fetch that straddles the end still has present above 0 and is written whole with its
        // zero padding; the next one finds nothing, and the remainder becomes zeros without
        // further reads.
        if (got.present == 0)
            return bid_sink_zeros(sink, len);  // the file ends here
        if (bid_sink_write(sink, got.bytes) != IoStatus::ok)
            return IoStatus::write_error;
        offset += n;
        len -= n;
    }
    return IoStatus::ok;
}

}  // namespace pelcrop
