#include "tool/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelcrop {
namespace {

TEST(ObtainZeroed, EveryByteIsZeroAtAnySize)
{
    // Small blocks come from the heap, large ones from fresh pages: from a
    // byte to the largest image's size, each path is taken.
    for (std::int32_t size : {1, 3, 4096, (2 << 20) - 1, 2 << 20, (2 << 20) + 1, 12498750}) {
        const ByteBlock b = obtain_zeroed(size);
        ASSERT_NE(b, nullptr) << size;
        EXPECT_TRUE(std::all_of(b.get(), b.get() + size, [](std::uint8_t v) { return v == 0; }))
            << size;
        b[static_cast<std::size_t>(size) - 1] = 0xFF;  // the whole block is writable
    }
}

TEST(ObtainZeroed, NothingForZeroOrNegativeSizes)
{
    for (std::int32_t size : {0, -1, -1250})
        EXPECT_EQ(obtain_zeroed(size), nullptr) << size;
}

}  // namespace
}  // namespace pelcrop
