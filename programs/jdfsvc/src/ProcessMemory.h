#pragma once

// What the process's allocator keeps from the system.
namespace ProcessMemory
{
// Bounds the allocator's arenas, so that memory one of the many threads
// freed serves the others instead of staying in an arena of its own, and
// lets each arena keep a few MB free at its top between requests. Called
// first thing, before any thread starts.
void Configure();
// Gives the free pages of every arena back to the system, and the ring
// pages of the waiting MIME decoders once no package ended since the last
// call. Called every few seconds.
void GiveBackFreePages();
} // namespace ProcessMemory
