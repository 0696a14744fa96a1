#pragma once
// The allocator's side of a program that works frames on many threads at once.
//
// glibc gives threads that allocate at the same time arenas of their own, up to eight a core,
// and once frame-sized blocks have been freed it keeps up to twice the largest of them free at
// the top of each arena, where malloc_trim does not reach (it trims the main arena's top
// alone). With a dozen encoder and decoder threads that was hundreds of megabytes held by an
// idle program after its conversions. Loading this library caps the arenas at a few: the
// frame work allocates little on its hot paths (small blocks come from per-thread caches, and
// frames, samples and scratch are pooled), so a few arenas cost it no measurable waiting.

#include <cstddef>

namespace qb::platform {

// The arenas the process may have.
constexpr int kAllocatorArenas = 4;

// Gives the pages of the allocator's free blocks back to the system: for when a job's
// buffers have been freed and no other job runs.
void releaseFreeMemory();

// Frame-sized blocks are laid on huge pages where the system grants them: such a block is
// faulted in, and written, a few pages at a time rather than thousands of 4 KB pages. An export
// pays that for every image its pool makes, afresh at each export (the pool is given back at
// its end).
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
constexpr std::size_t kLargeBlockBytes = 2 * kHugePageBytes;

// A block of `bytes` (at least kLargeBlockBytes), aligned to a huge page and filling whole
// ones, freed with std::free; null when memory cannot be had.
void* allocateLargeBlock(std::size_t bytes);

}  // namespace qb::platform
