#include "TableChangeCounts.h"

#include <atomic>

namespace
{
// By table number; numbers outside the table list share the first slot.
std::atomic<uint64_t> g_counts[16];

std::atomic<uint64_t>& Slot(int table)
{
    const bool listed = table > 0 && table < static_cast<int>(sizeof(g_counts) / sizeof(g_counts[0]));
    return g_counts[listed ? table : 0];
}
} // namespace

uint64_t TableChangeCounts::Get(int table)
{
    return Slot(table).load();
}

void TableChangeCounts::Count(int table)
{
    if (table != ALL_TABLES)
    {
        ++Slot(table);
        return;
    }
    for (std::atomic<uint64_t>& count : g_counts)
        ++count;
}
