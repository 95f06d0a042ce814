#include "tool/blocks.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pelcrop {
namespace {

#if defined(__linux__)
constexpr std::size_t huge_page = std::size_t{2} << 20;

// A fresh heap block of many megabytes costs a page fault per 4 KiB when
// the rows are read into it, more than the reading itself. A mapping
// aligned to huge pages takes a handful instead. Anonymous memory comes
// zero-filled, so rows a short file lacks stay zero as they must.
ByteBlock map_huge(std::size_t size)
{
    const std::size_t mapped = (size + huge_page - 1) / huge_page * huge_page;
    void* raw = ::mmap(nullptr, mapped + huge_page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* const base = static_cast<std::uint8_t*>(raw);
    const std::size_t before =
        (huge_page - reinterpret_cast<std::uintptr_t>(raw) % huge_page) % huge_page;
    std::uint8_t* const aligned = base + before;
    if (before > 0)
        (void)::munmap(base, before);
    (void)::munmap(aligned + mapped, huge_page - before);
    // The last partial huge page stays in small pages: a huge one would be
    // zeroed whole for a fraction of its bytes.
    if (const std::size_t whole = size / huge_page * huge_page; whole > 0)
        (void)::madvise(aligned, whole, MADV_HUGEPAGE);
    return ByteBlock{aligned, BlockFreer{mapped}};
}
#endif

}  // namespace

void BlockFreer::operator()(std::uint8_t* p) const noexcept
{
#if defined(__linux__)
    if (mapped > 0) {
        (void)::munmap(p, mapped);
        return;
    }
#endif
    std::free(p);
}

ByteBlock obtain_zeroed(std::int32_t size)
{
    if (size <= 0)
        return nullptr;
    const auto bytes = static_cast<std::size_t>(size);
#if defined(__linux__)
    if (bytes >= huge_page)
        return map_huge(bytes);
#endif
    return ByteBlock{static_cast<std::uint8_t*>(std::calloc(bytes, 1))};
}

ByteBlock obtain_block(std::int32_t size)
{
    if (size <= 0)
        return nullptr;
    return ByteBlock{static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)))};
}

}  // namespace pelcrop
