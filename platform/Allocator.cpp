#include "platform/Allocator.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qb::platform {

namespace {
// Before main, and so before the process's threads start and take arenas of their own.
[[maybe_unused]] const bool arenasCapped = [] {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
    return true;
}();
}  // namespace

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void* allocateLargeBlock(std::size_t bytes)
{
    if (bytes > SIZE_MAX - kHugePageBytes) return nullptr;
    const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* block = std::aligned_alloc(kHugePageBytes, whole);
#if defined(__linux__)
    if (block) ::madvise(block, whole, MADV_HUGEPAGE);  // a hint: without it the pages are small
#endif
    return block;
}

}  // namespace qb::platform
