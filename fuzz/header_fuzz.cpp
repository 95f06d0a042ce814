// Fuzz target: the header check and parse, and the header text.
//
// Properties: a rejected header leaves the record as it was; an accepted
// one gives fields within what four characters hold and the bytes per row
// of its width; the header text for those fields is 32 bytes long and
// parses back to the same fields.
#include "bid/header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace pelcrop;

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, bid_header_size> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    const BitImage sentinel{-12345, 54321, 777};
    BitImage image = sentinel;
    if (!bid_header_parse(image, bytes)) {
        require(image.width == sentinel.width && image.height == sentinel.height &&
                image.bytes_per_row == sentinel.bytes_per_row);
        return 0;
    }
    require(image.width >= -999 && image.width <= bid_field_max);
    require(image.height >= -999 && image.height <= bid_field_max);
    require(image.bytes_per_row == static_cast<std::int16_t>((image.width + 7) >> 3));

    HeaderText text{};
    require(bid_header_format(image, text) == bid_header_size);
    std::array<std::uint8_t, bid_header_size> again{};
    std::memcpy(again.data(), text.data(), again.size());
    BitImage back{};
    require(bid_header_parse(back, again));
    require(back.width == image.width && back.height == image.height);
    return 0;
}
