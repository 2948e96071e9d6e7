/*
 * Turns backslashes in file names into forward slashes for use in tickets; the way back applies
 * the same replacement, so a name never regains its backslashes.
 */
#include "ticket/TicketFilenames.h"

#include "CharSets.h"

std::string FilenameToTicket(const std::string& name)
{
    std::string result = name;
    CharSets::DBCS::ReplaceAll(result, '\\', '/');
    return result;
}

std::string FilenameFromTicket_C(const std::string& name)
{
    return FilenameToTicket(name);
}

void FilenamesToTicket(std::vector<std::string>& out, const std::vector<std::string>& in)
{
    out.clear();
    out.reserve(in.size());
    for (const std::string& name : in)
        out.push_back(FilenameToTicket(name));
}
