#include "tool/run.h"

#include "bid/header.h"
#include "rows/select.h"
#include "tool/arguments.h"
#include "tool/blocks.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/sys.h"

#include <string>

namespace pelcrop {
namespace {

// The rows that decide are read through this buffer; reads grow to its
// size. Larger reads measured no faster.
constexpr std::int32_t read_buffer_bytes = 64 * 1024;
// Zeros for outputs that cannot grow by them, and repeated margin rows.
constexpr std::int32_t scratch_bytes = 64 * 1024;

struct Request {
    std::string out_name;
    std::int16_t n = 0;
    char mode = ' ';  // a blank is no mode letter
};

// The image, its input and the run's buffers.
struct Loaded {
    BitImage image{};
    Input in;
    RowSource src;
    ByteBlock buffer;
    ByteBlock fill;
    ByteBlock scratch;
    ByteBlock whole;  // an input that is no regular file, read whole
};

std::span<std::uint8_t> fill_row(const Loaded& l)
{
    return {l.fill.get(), static_cast<std::size_t>(l.image.bytes_per_row)};
}

Request read_request(std::span<const char* const> args)
{
    Request r;
    r.out_name = form_file_name(args[2]);
    if (args.size() >= 4)
        r.n = parse_count(args[3]);
    // A sixth argument makes the fifth no mode letter at all.
    if (args.size() == 5)
        r.mode = mode_letter(args[4]);
    return r;
}

std::span<std::uint8_t> span_of(const ByteBlock& b, std::int32_t size)
{
    return {b.get(), static_cast<std::size_t>(size)};
}

int read_header(Loaded& l, const std::string& in_name, const RunHooks& hooks, std::FILE* err)
{
    l.buffer = obtain_block(read_buffer_bytes);
    if (!l.buffer)
        return report(err, Message::no_memory);
    l.src.fd = l.in.fd.value;
    l.src.regular = l.in.info.regular;
    l.src.size = l.in.info.size;
    l.src.buffer = span_of(l.buffer, read_buffer_bytes);
    l.src.io = hooks.io;
    Fetched head;
    if (bid_source_start(l.src, head) != IoStatus::ok)
        return report(err, Message::cannot_read, in_name);
    if (!bid_header_read(l.image, head.bytes.first<bid_header_size>(), head.present))
        return report(err, Message::not_bid, in_name);
    return 0;
}

int load(Loaded& l, const std::string& in_name, const RunHooks& hooks, std::FILE* err)
{
    if (const int status = read_header(l, in_name, hooks, err); status != 0)
        return status;
    // An image with no rows or no bytes per row has nothing to hold.
    const std::int32_t rows = bid_block_size(l.image.height, l.image.bytes_per_row);
    l.fill = obtain_zeroed(bid_block_size(1, l.image.bytes_per_row));
    l.scratch = obtain_block(scratch_bytes);
    if (rows <= 0 || !l.fill || !l.scratch)
        return report(err, Message::no_memory);
    if (l.src.regular)
        return 0;
    l.whole = obtain_zeroed(bid_header_size + rows);
    if (!l.whole)
        return report(err, Message::no_memory);
    if (bid_source_hold_whole(l.src, span_of(l.whole, bid_header_size + rows)) != IoStatus::ok)
        return report(err, Message::cannot_read, in_name);
    return 0;
}

IoStatus write_margins(RowSink& sink, const OutputPlan& plan, std::span<const std::uint8_t> fill)
{
    if (plan.set_margins)
        return bid_rows_repeat(sink, fill, plan.margin_rows);
    return bid_sink_zeros(sink, static_cast<std::uint64_t>(plan.margin_rows) * fill.size());
}

// The header, the leading margins, the kept band, the trailing margins.
IoStatus write_output_image(Loaded& l, const OutputPlan& plan, RowSink& sink)
{
    const std::span<const std::uint8_t> fill = fill_row(l);
    const std::uint64_t band_bytes =
        static_cast<std::uint64_t>(kept_height(plan.band)) * fill.size();
    const BitImage header{l.image.width, plan.height, l.image.bytes_per_row};
    IoStatus s = bid_header_write(sink, header);
    if (s == IoStatus::ok)
        s = write_margins(sink, plan, fill);
    if (s == IoStatus::ok)
        s = plan.band_blank
                ? bid_sink_zeros(sink, band_bytes)
                : bid_rows_copy(l.src, sink,
                                bid_row_offset(plan.band.first_row, l.image.bytes_per_row),
                                band_bytes);
    if (s == IoStatus::ok)
        s = write_margins(sink, plan, fill);
    return s;
}

int write_image(Loaded& l, const OutputPlan& plan, const Request& r, const std::string& in_name,
                const RunHooks& hooks, std::FILE* err)
{
    Output out;
    if (output_open(out, r.out_name, l.in.info) != OutputOpen::ok)
        return report(err, Message::cannot_create, r.out_name);
    if (hooks.before_copy != nullptr)
        hooks.before_copy(hooks.context);
    RowSink sink{out.fd.value, out.regular, 0, span_of(l.scratch, scratch_bytes)};
    switch (write_output_image(l, plan, sink)) {
    case IoStatus::read_error:
        return report(err, Message::cannot_read, in_name);
    case IoStatus::write_error:
        return report(err, Message::cannot_write, r.out_name);
    case IoStatus::ok:
        break;
    }
    // Closed before the temporary takes the input's place: Windows renames
    // over no file that is still open.
    l.in.fd = Fd{};
    if (!output_commit(out))
        return report(err, Message::cannot_write, r.out_name);
    return 0;
}

}  // namespace

int run(std::span<const char* const> args, std::FILE* err, const RunHooks& hooks)
{
    if (args.size() < 3)
        return report(err, Message::usage);
    sys_signals_install();
    const std::string in_name = form_file_name(args[1]);
    Loaded l;
    if (!input_open(l.in, in_name))
        return report(err, Message::not_found, in_name);
    const Request r = read_request(args);
    if (const int status = load(l, in_name, hooks, err); status != 0)
        return status;
    OutputPlan plan;
    switch (select_output_rows(l.image, l.src, fill_row(l), r.mode, r.n, plan)) {
    case Selection::out_of_range:
        return report(err, Message::out_of_range);
    case Selection::too_high:
        return report(err, Message::too_high, r.out_name, plan.height);
    case Selection::read_error:
        return report(err, Message::cannot_read, in_name);
    case Selection::ok:
        break;
    }
    return write_image(l, plan, r, in_name, hooks, err);
}

}  // namespace pelcrop
