#pragma once

// Whether the text of an XML ticket file would be read whole and as one
// value per key, for callers that take in a file somebody else edits and
// would rather keep what they have than read half of it. The result names
// the parse error or the repeated key, never a value.

#include <cstddef>
#include <string>

struct SXMLTICKET_CHECK
{
    bool clean = true;       // the parse met no error
    std::string error;       // what the parser met, when not clean
    size_t errorOffset = 0;  // at which byte
    std::string repeatedKey; // the first key given more than one value
};

SXMLTICKET_CHECK CheckXmlTicketText(const char* data, size_t size);
