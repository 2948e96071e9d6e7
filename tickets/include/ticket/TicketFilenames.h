#pragma once

// File names are stored in tickets with slashes.

#include <string>
#include <vector>

// name with every backslash replaced by a slash.
std::string FilenameToTicket(const std::string& name);
// A stored name in the form the C library takes (the same replacement).
std::string FilenameFromTicket_C(const std::string& name);
// Replaces out by the ticket form of every name of in, in order.
void FilenamesToTicket(std::vector<std::string>& out, const std::vector<std::string>& in);
