// The blank-row search over the largest image the header allows, every row
// blank (the case where it reads every byte), beside memchr over the same
// bytes. Prints bytes per second; asserts nothing.
#include "bid/bit_image.h"
#include "rows/trim.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace pelcrop;

constexpr std::int32_t width = 9999;
constexpr std::int32_t height = 9999;
constexpr std::int16_t bytes_per_row = (width + 7) / 8;
constexpr std::size_t size = std::size_t{height} * bytes_per_row;

std::vector<std::uint8_t>& blank_image()
{
    static std::vector<std::uint8_t> bytes(size);
    return bytes;
}

void blank_row_search(benchmark::State& state)
{
    auto& bytes = blank_image();
    for (auto _ : state) {
        BitImage image{width, height, bytes.data(), bytes_per_row};
        KeptBand band = kept_band_whole(image);
        trim_blank_rows(image, band);
        benchmark::DoNotOptimize(band);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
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
BENCHMARK(memchr_same_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
