// The run's two zero-filled buffers: the pixel buffer and the fill row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelcrop {

// Releases a block the way it was obtained: `mapped` bytes of a private
// mapping, or from the heap when `mapped` is 0.
struct BlockFreer {
    std::size_t mapped = 0;
    void operator()(std::uint8_t* p) const noexcept;
};
using ByteBlock = std::unique_ptr<std::uint8_t[], BlockFreer>;

// A zero-filled block of `size` bytes, or null when size is 0 or below or
// the memory cannot be had.
ByteBlock obtain_zeroed(std::int32_t size);

}  // namespace pelcrop
