#pragma once

// What the process's allocator keeps from the system.
namespace ProcessMemory
{
// Bounds the allocator's arenas, so that memory one of the many threads
// freed serves the others instead of staying in an arena of its own. Called
// first thing, before any thread starts.
void BoundArenas();
// Gives the free pages of every arena back to the system.
void GiveBackFreePages();
} // namespace ProcessMemory
