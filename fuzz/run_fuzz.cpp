// Fuzz target: one whole run on an input file's bytes, with the arguments
// taken from the fuzzer's data.
//
// Data: byte 0 picks the argument count (3 to 6) and whether the output
// names the input; byte 1 is the mode letter; byte 2 the length of the
// count text that follows; the rest is the input file.
//
// Properties: status 0 leaves an output that is a readable header of the
// input's width plus exactly the rows it announces, with nothing on the
// error stream; status 1 leaves exactly one of the tool's messages and no
// output (and an input replaced in place unchanged).
#include "bid/header.h"
#include "tool/messages.h"
#include "tool/run.h"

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
    std::FILE* err = std::tmpfile();
    require(err != nullptr);
    const int status = run(args, err);
    const std::string message = stream_text(err);
    (void)std::fclose(err);

    if (status == 0) {
        require(message.empty());
        check_output(slurp(out), input);
    } else {
        require(status == 1 && is_message(message, in, out));
        require(in_place ? slurp(in) == input : !fs::exists(out));
    }
    // Nothing else may be left beside the files.
    const auto entries =
        std::distance(fs::directory_iterator(work_dir()), fs::directory_iterator());
    require(entries == (status == 0 && !in_place ? 2 : 1));
    return 0;
}
