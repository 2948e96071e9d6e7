#pragma once

#include "jdf/JDFNode.h"

namespace JDF
{

// Appends to parent a new "<Name>Link" to the resource, which gets an ID
// when it has none, as input or output.
JDFResourceLink AppendResourceLink(KElement parent, const JDFResource& resource, bool input);

} // namespace JDF
