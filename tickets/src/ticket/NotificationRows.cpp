/*
 * Selects rows of a parameter change for receivers: AppliedRows keeps those whose write succeeded,
 * and RowsFor narrows that list to one receiver's keys.
 */
#include "NotificationRows.h"

namespace
{
const SETMULTIPAR END_ROW = {MULTIPAR_END, PT_NULL, nullptr, 0, false};
}

// table must not be null. The copied rows still point at its keys and values.
std::vector<SETMULTIPAR> AppliedRows(const SETMULTIPAR* table)
{
    std::vector<SETMULTIPAR> rows;
    // Rows from an empty key on were never applied.
    for (const SETMULTIPAR* row = table; row->key != nullptr && row->key[0] != '\0'; ++row)
    {
        if (!row->result)
            continue;
        SETMULTIPAR copy = *row;
        copy.result = false;
        if (copy.paramType == PT_STRING && copy.value == nullptr)
            copy.value = "";
        rows.push_back(copy);
    }
    // When nothing was applied the vector stays empty, without even an end row.
    if (!rows.empty())
        rows.push_back(END_ROW);
    return rows;
}

std::vector<SETMULTIPAR> RowsFor(const std::vector<SETMULTIPAR>& rows, const PARTIAL_MODE& mode)
{
    if (!mode.partial())
        return rows;
    std::vector<SETMULTIPAR> selected;
    for (const SETMULTIPAR& row : rows)
        if (row.key != nullptr && mode.multi_contains(row.key))
            selected.push_back(row);
    selected.push_back(END_ROW);
    return selected;
}
