#include "ProcessMemory.h"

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
} // namespace

void Configure()
{
    // As many arenas as threads can run at once keeps them from waiting for
    // each other's allocations; the allocator's own bound is eight times
    // that.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::max(cores, 2));
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_TOP);
}

void GiveBackFreePages()
{
    malloc_trim(0);
}
} // namespace ProcessMemory
