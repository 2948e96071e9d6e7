#pragma once

// The rows of a multi-parameter change as receivers get them.

#include "ticket/PartialMode.h"

#include <vector>

// The rows that were applied, results cleared and null strings sent as "",
// closed by an end row.
std::vector<SETMULTIPAR> AppliedRows(const SETMULTIPAR* table);

// The rows whose key a receiver's partial mode names (all for an empty
// mode), closed by an end row; just the end row when none is left.
std::vector<SETMULTIPAR> RowsFor(const std::vector<SETMULTIPAR>& rows, const PARTIAL_MODE& mode);
