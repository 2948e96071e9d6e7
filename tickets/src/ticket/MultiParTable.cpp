/*
 * Counts, tests, copies and duplicates multi-parameter tables, which are row arrays closed by a
 * row whose key is MULTIPAR_END. The overloads for get and set tables forward to shared templates.
 * A null table yields zero, false or null, or leaves the copy undone.
 */
#include "ticket/TicketTypes.h"

#include <cstdlib>
#include <cstring>

namespace
{
template <typename ROW>
size_t RowCount(const ROW* table)
{
    size_t count = 0;
    while (table[count].key != MULTIPAR_END)
        ++count;
    return count;
}

template <typename ROW>
bool AllOk(const ROW* table)
{
    if (table == nullptr)
        return false;
    for (const ROW* row = table; row->key != MULTIPAR_END; ++row)
        if (!row->result)
            return false;
    // A table with no rows before the end row passes here, while AnyOk refuses it.
    return true;
}

template <typename ROW>
bool AnyOk(const ROW* table)
{
    if (table == nullptr)
        return false;
    for (const ROW* row = table; row->key != MULTIPAR_END; ++row)
        if (row->result)
            return true;
    return false;
}
} // namespace

size_t CountMultiParameterOk(SETMULTIPAR* table)
{
    if (table == nullptr)
        return 0;
    size_t count = 0;
    for (const SETMULTIPAR* row = table; row->key != MULTIPAR_END; ++row)
        count += row->result ? 1 : 0;
    return count;
}

bool AllMultiParameterOk(const GETMULTIPAR* table)
{
    return AllOk(table);
}

bool AllMultiParameterOk(const SETMULTIPAR* table)
{
    return AllOk(table);
}

bool AnyMultiParameterOk(const GETMULTIPAR* table)
{
    return AnyOk(table);
}

bool AnyMultiParameterOk(const SETMULTIPAR* table)
{
    return AnyOk(table);
}

// Rows pair up by index and only dest's end row stops the loop, so src needs at least as many
// rows.
void MultiParameterResultCpy(SETMULTIPAR* dest, const SETMULTIPAR* src)
{
    if (dest == nullptr || src == nullptr)
        return;
    for (; dest->key != MULTIPAR_END; ++dest, ++src)
        dest->result = src->result;
}

SETMULTIPAR* MultiParameterDup(const SETMULTIPAR* table)
{
    if (table == nullptr)
        return nullptr;
    // The extra row is the end marker: 3 rows copy as 4. Keys and values stay shared pointers, and
    // the block comes from malloc.
    const size_t bytes = (RowCount(table) + 1) * sizeof(SETMULTIPAR);
    SETMULTIPAR* copy = static_cast<SETMULTIPAR*>(std::malloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, table, bytes);
    return copy;
}
