// Fuzz target: one whole run on an input file's bytes, with the arguments
// taken from the fuzzer's data.
//
// Data: byte 0 picks the argument count (3 to 6, bits 0-1), whether the
// output names the input (bit 2), whether the kernel copy is off (bit 3),
// and where, in eighths of its length, the input is cut short once the
// plan is made (bits 4-7; 8 and above: not cut); byte 1 is the mode
// letter; byte 2 the length of the count text that follows; the rest is
// the input file.
//
// Properties: status 0 leaves an output that is a readable header of the
// input's width plus exactly the rows it announces, byte for byte what a
// plain in-memory model of the trimming, cutting and margins gives (where
// the input was cut short, each byte is the model's for the whole file or
// for the shortened one), with nothing on the error stream; status 1
// leaves exactly one of the tool's messages and no output (and an input
// replaced in place unchanged, but for the cut).
#include "bid/header.h"
#include "tool/arguments.h"
#include "tool/messages.h"
#include "tool/run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace pelcrop;
namespace fs = std::filesystem;

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

// A directory of its own for the run's files, removed when the fuzzer exits.
struct WorkDir {
    fs::path path;
    WorkDir()
    {
        std::string pattern = (fs::temp_directory_path() / "pelcrop-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr);
        path = pattern;
    }
    ~WorkDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
};

const fs::path& work_dir()
{
    static const WorkDir dir;
    return dir.path;
}

std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string stream_text(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    for (int c = 0; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

bool is_message(const std::string& err, const std::string& in, const std::string& out)
{
    for (std::size_t m = 0; m < message_templates.size(); ++m) {
        const auto msg = static_cast<Message>(m);
        const std::string& name = msg == Message::not_found || msg == Message::not_bid ? in : out;
        if (msg == Message::too_high) {
            // The row count stands where the template's number does.
            const std::size_t at = message_text(msg, name, 0).find(" rows.");
            std::int32_t rows = 0;
            for (std::size_t i = at - 1; i < err.size() && err[i] >= '0' && err[i] <= '9'; ++i)
                rows = rows * 10 + (err[i] - '0');
            if (rows > bid_field_max && rows < 100000 && err == message_text(msg, name, rows))
                return true;
        } else if (err == message_text(msg, name)) {
            return true;
        }
    }
    return false;
}

// The output a plain model gives: every row in memory, the band found by
// looking at each row, the cut and the margins applied as the manual says.
// `later` is the input as the copy finds it, `input` as the search did.
std::string model(const std::string& input, const std::string& later, char mode, std::int16_t n)
{
    std::array<std::uint8_t, bid_header_size> head{};
    std::memcpy(head.data(), input.data(), head.size());
    BitImage image{};
    require(bid_header_parse(image, head));
    const auto bpr = static_cast<std::size_t>(image.bytes_per_row);
    auto rows_of = [&](const std::string& file) {
        std::string rows = file.size() > bid_header_size ? file.substr(bid_header_size) : "";
        rows.resize(static_cast<std::size_t>(image.height) * bpr, '\0');
        return rows;
    };
    const std::string rows = rows_of(input);
    const std::string copied = rows_of(later);
    auto blank = [&](std::int32_t r) {
        const auto row =
            rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * bpr);
        return std::all_of(row, row + static_cast<std::ptrdiff_t>(bpr),
                           [](char c) { return c == 0; });
    };
    std::int32_t first = 0;
    std::int32_t end = image.height;
    const bool trims = mode != 'B' && mode != 'b' && mode != 'W' && mode != 'w';
    while (trims && first < image.height && blank(first))
        ++first;
    if (first == image.height)
        first = 0;
    else
        while (trims && blank(end - 1))
            --end;
    if (n < 0) {
        first -= n;
        end += n;
    }
    const std::int32_t margins = std::max<std::int32_t>(n, 0);
    std::string fill(bpr, '\0');
    if (mode == 'W' || mode == 'w')
        for (std::int32_t p = 0; p < image.width; ++p)
            fill[static_cast<std::size_t>(p / 8)] = static_cast<char>(
                static_cast<unsigned>(fill[static_cast<std::size_t>(p / 8)]) | (0x80U >> (p % 8)));
    image.height = end - first + 2 * margins;
    HeaderText text{};
    bid_header_format(image, text);
    std::string out(text.data(), bid_header_size);
    for (std::int32_t i = 0; i < margins; ++i)
        out += fill;
    out += copied.substr(static_cast<std::size_t>(first) * bpr,
                         static_cast<std::size_t>(end - first) * bpr);
    for (std::int32_t i = 0; i < margins; ++i)
        out += fill;
    return out;
}

struct Cut {
    std::string path;
    std::size_t size = 0;
    bool cut = false;
};

void cut_input(void* context)
{
    auto* c = static_cast<Cut*>(context);
    std::error_code ec;
    fs::resize_file(c->path, c->size, ec);
    c->cut = !ec;
}

void check_output(const std::string& file, const std::string& input)
{
    require(file.size() >= bid_header_size);
    std::array<std::uint8_t, bid_header_size> head{};
    std::memcpy(head.data(), file.data(), head.size());
    BitImage out{};
    require(bid_header_parse(out, head));
    std::memcpy(head.data(), input.data(), head.size());
    BitImage in{};
    require(bid_header_parse(in, head));
    require(out.width == in.width);
    require(out.height >= 1 && out.height <= bid_field_max);
    const auto rows = static_cast<std::size_t>(bid_block_size(out.height, out.bytes_per_row));
    require(file.size() == bid_header_size + rows);
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t arg_count = 3 + data[0] % 4;
    const bool in_place = (data[0] & 4) != 0;
    const bool no_kernel_copy = (data[0] & 8) != 0;
    const unsigned eighths = data[0] >> 4;
    const std::string mode(1, static_cast<char>(data[1]));
    const std::size_t count_len = std::min<std::size_t>(data[2] % 12, size - 3);
    const std::string count(reinterpret_cast<const char*>(data + 3), count_len);
    const std::string input(reinterpret_cast<const char*>(data + 3 + count_len),
                            size - 3 - count_len);

    const std::string in = (work_dir() / "in.bid").string();
    const std::string out = in_place ? in : (work_dir() / "out.bid").string();
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::error_code ec;
    fs::remove(work_dir() / "out.bid", ec);

    std::vector<const char*> args = {"pelcrop",     in.c_str(),   out.c_str(),
                                     count.c_str(), mode.c_str(), "extra"};
    args.resize(arg_count);
    Cut cut{in, input.size() * eighths / 8};
    RunHooks hooks;
    if (no_kernel_copy)
        hooks.io.fast_copy = nullptr;
    if (eighths < 8) {
        hooks.before_copy = cut_input;
        hooks.context = &cut;
    }
    std::FILE* err = std::tmpfile();
    require(err != nullptr);
    const int status = run(args, err, hooks);
    const std::string message = stream_text(err);
    (void)std::fclose(err);

    if (status == 0) {
        require(message.empty());
        const std::string written = slurp(out);
        check_output(written, input);
        const char letter = arg_count == 5 ? mode_letter(mode) : ' ';
        const std::int16_t n = arg_count >= 4 ? parse_count(count) : std::int16_t{0};
        const std::string whole = model(input, input, letter, n);
        // Rows read before the cut may still go out as they were read;
        // the others are what the shortened file has, zeros past its end.
        const std::string shortened = model(input, input.substr(0, cut.size), letter, n);
        require(written.size() == whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            require(written[i] == whole[i] || (cut.cut && written[i] == shortened[i]));
    } else {
        require(status == 1 && is_message(message, in, out));
        require(in_place ? slurp(in) == (cut.cut ? input.substr(0, cut.size) : input)
                         : !fs::exists(out));
    }
    // Nothing else may be left beside the files.
    const auto entries =
        std::distance(fs::directory_iterator(work_dir()), fs::directory_iterator());
    require(entries == (status == 0 && !in_place ? 2 : 1));
    return 0;
}
