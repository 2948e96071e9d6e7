#pragma once

#include "jdf/WString.h"

namespace JDF
{

// A new element ID: the prefix, the UTC time to the second and a counter
// that is unique within the process, e.g. "r_261214091503_0007". The time
// keeps IDs apart across runs that write into the same tickets.
WString NewElementID(const wchar_t* prefix);

} // namespace JDF
