#pragma once

// Whole-file reads and safe replacement of the files behind file tickets.

#include <string>

enum TICKETFILE_READ
{
    TFR_READ,      // bytes holds the whole file
    TFR_ABSENT,    // there is no such file
    TFR_UNREADABLE // the file is there but cannot be read; error says why
};

TICKETFILE_READ ReadTicketFile(const std::string& name, std::string& bytes, std::string& error);

// Writes "<name>.tmp" completely, flushes it to the disk and renames it over
// name. On failure the old file stays as it was and error says why.
bool ReplaceTicketFile(const std::string& name, const std::string& bytes, std::string& error);

// Removes name; a missing file is no error.
bool RemoveTicketFile(const std::string& name, std::string& error);

// Moves name aside to "<name>.bad"; a missing file is no error.
bool MoveTicketFileAside(const std::string& name, std::string& error);

// Name of the copy kept of a file that could not be read or parsed.
std::string BadTicketFileName(const std::string& name);
