#include "ProcessMemory.h"

#include <algorithm>
#include <malloc.h>
#include <thread>

namespace ProcessMemory
{
void BoundArenas()
{
    // As many arenas as threads can run at once keeps them from waiting for
    // each other's allocations; the allocator's own bound is eight times
    // that.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::max(cores, 2));
}

void GiveBackFreePages()
{
    malloc_trim(0);
}
} // namespace ProcessMemory
