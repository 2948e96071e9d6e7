#pragma once

// A builder of multi-parameter tables behind an opaque handle.

#include "ticket/TicketTypes.h"

typedef void* PSETMULTIPAR_LIST;

extern "C" {
// A new empty list; null when memory runs out.
PSETMULTIPAR_LIST MultiParListCreate();
// Deletes the list and nulls the handle; nothing for a null pointer or handle.
void MultiParListDestroy(PSETMULTIPAR_LIST* pMultiparList);
size_t MultiParListSize(PSETMULTIPAR_LIST pMultiparList);
// The finished table, owned by the list until its next change; null for an
// empty list or a null handle.
SETMULTIPAR* MultiParListTable(PSETMULTIPAR_LIST pMultiparList, bool sorted);
// Adds one row holding a copy of the value; false for a null handle.
bool MultiParListSetParameter(PSETMULTIPAR_LIST pMultiparList, KEY key, PARAM_TYPE paramType, const void* value,
                              int pos);
}
