// The run's buffers: the read buffer and the scratch block, which need no
// zeros, and the fill row and a non-regular input held whole, which do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelcrop {

struct BlockFreer {
    void operator()(std::uint8_t* p) const noexcept;
};
using ByteBlock = std::unique_ptr<std::uint8_t[], BlockFreer>;

// A zero-filled block of `size` bytes, or null when size is 0 or below or
// the memory cannot be had.
ByteBlock obtain_zeroed(std::int32_t size);

// A block of `size` bytes whose content is undefined: clearing it would
// touch every page of it, and its users fill what they use.
ByteBlock obtain_block(std::int32_t size);

}  // namespace pelcrop
