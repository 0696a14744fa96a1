#include "platform/Allocator.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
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

}  // namespace qb::platform
