#pragma once

// The rows that turn one ticket's values into another's, for tables
// collected from a ticket: rows in key order, each key's rows together,
// element 0 of an array at POS_NONE and element k at k.

#include "ticket/TicketTypes.h"

#include <vector>

// -1, 0 or 1 by byte-wise comparison.
int KeyCompare(KEY k1, KEY k2);
// Rows differ in type or position, or in value: deletes never differ, NaN
// and byte strings always do.
bool ValueDiffers(const SETMULTIPAR& changed, const SETMULTIPAR& original);
// The position of the last row of row's key (-1 for a scalar or a single
// element).
int HighestPos(const SETMULTIPAR* row);

// The rows to write so that a ticket holding original holds changed; either
// table may be null (no rows). Not closed by an end row.
std::vector<SETMULTIPAR> DifferenceRows(const SETMULTIPAR* original, const SETMULTIPAR* changed);
