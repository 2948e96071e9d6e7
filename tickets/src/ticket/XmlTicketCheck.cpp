/*
 * Runs the XML ticket reader over a text without storing its values, and reports the parse result
 * together with the first key that occurs a second time.
 */
#include "ticket/XmlTicketCheck.h"

#include "XmlTicketReader.h"

#include <set>

SXMLTICKET_CHECK CheckXmlTicketText(const char* data, size_t size)
{
    SXMLTICKET_CHECK check;
    std::set<std::string> keys;
    const XMLTICKET_READ_RESULT read = ReadXmlTicket(data, size, [&](const std::string& key, const XMLTICKET_VALUE&) {
        if (!keys.insert(key).second && check.repeatedKey.empty())
            check.repeatedKey = key;
    });
    check.clean = read.clean;
    check.error = read.error;
    check.errorOffset = read.errorOffset;
    return check;
}
