// The blank-row search over the largest image the header allows, every row
// blank (the case where it reads every byte): over the image held in
// memory, read from a file through the tool's buffer, and memchr over the
// same bytes. Prints bytes per second; asserts nothing.
#include "bid/bit_image.h"
#include "rows/trim.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace pelcrop;

constexpr std::int32_t width = 9999;
constexpr std::int32_t height = 9999;
constexpr std::int16_t bytes_per_row = (width + 7) / 8;
constexpr std::size_t size = std::size_t{height} * bytes_per_row;

// The file's bytes: the header's place, then the rows.
std::vector<std::uint8_t>& blank_image()
{
    static std::vector<std::uint8_t> bytes(bid_header_size + size);
    return bytes;
}

void search(benchmark::State& state, RowSource& src)
{
    for (auto _ : state) {
        BitImage image{width, height, bytes_per_row};
        KeptBand band = kept_band_whole(image);
        benchmark::DoNotOptimize(trim_blank_rows(image, band, src));
        src.window_size = 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

void blank_row_search(benchmark::State& state)
{
    RowSource src;
    src.whole = blank_image();
    src.size = blank_image().size();
    std::vector<std::uint8_t> buffer(128 * 1024);
    src.buffer = buffer;
    search(state, src);
}

void blank_row_search_from_file(benchmark::State& state)
{
    std::FILE* f = std::tmpfile();
    std::fwrite(blank_image().data(), 1, blank_image().size(), f);
    std::fflush(f);
    RowSource src;
    src.fd = fileno(f);
    src.regular = true;
    src.size = blank_image().size();
    std::vector<std::uint8_t> buffer(128 * 1024);
    src.buffer = buffer;
    search(state, src);
    std::fclose(f);
}

void memchr_same_buffer(benchmark::State& state)
{
    auto& bytes = blank_image();
    for (auto _ : state) {
        const void* hit = std::memchr(bytes.data(), 1, bytes.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

}  // namespace

BENCHMARK(blank_row_search)->Unit(benchmark::kMillisecond);
BENCHMARK(blank_row_search_from_file)->Unit(benchmark::kMillisecond);
BENCHMARK(memchr_same_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
