#include "tool/blocks.h"

#include <cstdlib>

namespace pelcrop {

void BlockFreer::operator()(std::uint8_t* p) const noexcept
{
    std::free(p);
}

// Large blocks come from fresh pages, which the kernel gives zero-filled,
// so the C library does not clear them again.
ByteBlock obtain_zeroed(std::int32_t size)
{
    if (size <= 0)
        return nullptr;
    return ByteBlock{static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1))};
}

ByteBlock obtain_block(std::int32_t size)
{
    if (size <= 0)
        return nullptr;
    return ByteBlock{static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)))};
}

}  // namespace pelcrop
