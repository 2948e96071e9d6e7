#pragma once

#include <cstdint>

// How many writes of each table this process has made. A reader that takes
// the count before it reads and finds it unchanged later knows that no
// write of the process has come in between.
namespace TableChangeCounts
{
uint64_t Get(int table);
// Counts every table.
constexpr int ALL_TABLES = -1;
// After a statement that may have changed the table ran (whatever its
// result), or after the transaction that ran it ended.
void Count(int table);
} // namespace TableChangeCounts
