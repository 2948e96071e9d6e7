#pragma once

#include <cstddef>
#include <string>

// For files the connector writes and reads back itself, when one does not
// read whole (cut short, damaged, replaced by something else).

enum EOwnFileRead
{
    OWN_FILE_ABSENT,
    OWN_FILE_READ,
    OWN_FILE_UNREADABLE
};

// Reads the file at path whole into bytes; error tells why it could not
// be read (a folder in its place, no permission, a read error).
EOwnFileRead ReadOwnFile(const std::string& path, std::string& bytes, std::string& error);

// Moves path to the first free name of stem, stem + ".1", stem + ".2", ...
// without ever replacing a file there; moved gets the name taken. False
// when none could be taken, with errno telling why.
bool MoveToFreeName(const std::string& path, const std::string& stem, std::string& moved);

// Whether an element of an XML text that fails to parse at offset end lies
// whole before end: its name starts at offset start and its start tag is
// closed by "/>", or its end tag "</name>" follows. An element must hold
// none of its own name.
bool XmlElementEndsBefore(const std::string& text, std::ptrdiff_t start, std::ptrdiff_t end, const std::string& name);
