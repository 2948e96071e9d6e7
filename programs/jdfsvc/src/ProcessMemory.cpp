#include "ProcessMemory.h"

#include "OverlappedMimeUnpacker.h"

#include <algorithm>
#include <malloc.h>
#include <thread>

namespace ProcessMemory
{
namespace
{
// Free memory an arena keeps at its top. Without it an answer that takes
// and frees a few hundred kB hands its pages back and faults them in again
// on every request, and each hand-back flushes the address caches of every
// core the process runs on; GiveBackFreePages returns what stays unused.
constexpr int KEPT_FREE_TOP = 4 * 1024 * 1024;
// Blocks from this size on get mappings of their own, given back when
// freed. Left to itself the allocator raises the bound to each such block
// freed, and large passing buffers are then cut from the arenas, where the
// small long-lived allocations beside them keep their pages.
constexpr int OWN_MAPPING_FROM = 128 * 1024;
} // namespace

void Configure()
{
    // As many arenas as threads can run at once keeps them from waiting for
    // each other's allocations; the allocator's own bound is eight times
    // that.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::max(cores, 2));
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_TOP);
    mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_FROM);
}

void GiveBackFreePages()
{
    COverlappedMimeUnpacker::GiveBackQuietRings();
    malloc_trim(0);
}
} // namespace ProcessMemory
