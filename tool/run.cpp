#include "tool/run.h"

#include "bid/header.h"
#include "bid/rows_io.h"
#include "rows/select.h"
#include "tool/arguments.h"
#include "tool/blocks.h"
#include "tool/files.h"
#include "tool/messages.h"

#include <string>

namespace pelcrop {
namespace {

struct Request {
    std::string out_name;
    std::int16_t n = 0;
    char mode = ' ';  // a blank is no mode letter
};

// The image and its two buffers, read whole; the input is closed on return.
struct Loaded {
    BitImage image{};
    ByteBlock pixels;
    ByteBlock fill;
};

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

int load(Loaded& l, std::FILE* in, const std::string& in_name, std::FILE* err)
{
    if (!bid_header_read(l.image, in))
        return report(err, Message::not_bid, in_name);
    // Both requests first: an image with no rows or no bytes per row fails
    // whichever of the two is 0 or below.
    l.pixels = obtain_zeroed(bid_block_size(l.image.height, l.image.bytes_per_row));
    l.fill = obtain_zeroed(bid_block_size(1, l.image.bytes_per_row));
    if (!l.pixels || !l.fill)
        return report(err, Message::no_memory);
    l.image.bits = l.pixels.get();
    bid_rows_read(l.image, in);
    return 0;
}

int write_image(BitImage& image, const KeptBand& band, std::span<const std::uint8_t> fill,
                const Request& r, const std::string& in_name, std::FILE* err)
{
    Output out;
    if (output_open(out, r.out_name, in_name) != OutputOpen::ok)
        return report(err, Message::cannot_create, r.out_name);
    const bool written = write_output_image(image, band, fill, r.n, out.stream.get());
    if (!output_finish(out, written))
        return report(err, Message::cannot_write, r.out_name);
    return 0;
}

}  // namespace

int run(std::span<const char* const> args, std::FILE* err)
{
    if (args.size() < 3)
        return report(err, Message::usage);
    const std::string in_name = form_file_name(args[1]);
    Loaded l;
    {
        const File in = open_input(in_name);
        if (!in)
            return report(err, Message::not_found, in_name);
        if (const int status = load(l, in.get(), in_name, err); status != 0)
            return status;
    }  // the input is closed before the output is created
    const Request r = read_request(args);
    KeptBand band = kept_band_whole(l.image);
    const std::span<std::uint8_t> fill{l.fill.get(),
                                       static_cast<std::size_t>(l.image.bytes_per_row)};
    switch (select_output_rows(l.image, band, fill, r.mode, r.n)) {
    case Selection::out_of_range:
        return report(err, Message::out_of_range);
    case Selection::too_high:
        return report(err, Message::too_high, r.out_name, output_height(l.image.height, r.n));
    case Selection::ok:
        break;
    }
    return write_image(l.image, band, fill, r, in_name, err);
}

}  // namespace pelcrop
