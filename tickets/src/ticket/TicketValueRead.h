#pragma once

#include "ticket/TicketNode.h"

// Reads a scalar entry as the asked type by the read conversions of the key
// map. On failure the output is cleared and the result is false.
bool ReadEntryAs(const clTICKETNODE::clENTRY& entry, PARAM_TYPE paramType, void* value);

// Clears the output of a failed read of paramType.
void ClearReadOutput(PARAM_TYPE paramType, void* value);
