#pragma once

#include "jdf/WString.h"

namespace JDF
{

// A new element ID: the prefix, the UTC time to the second, the process id
// and a counter that is unique within the process, e.g.
// "r_261214091503_4242_0007". The time and the process id keep IDs apart
// across runs that write into the same tickets, also within one second.
WString NewElementID(const wchar_t* prefix);

} // namespace JDF
