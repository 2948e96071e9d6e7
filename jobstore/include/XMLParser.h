#pragma once

// Reader of the table description file "datalayer.xml" in the working
// directory: the number of tables ("TableCount") and, per table number i,
// its name and key column (the "tName" and "pKey" children of the element
// "TableName_<i>"). Elements are found wherever they stand. Nothing in the
// connector reads it: the SQL interface keeps its own fixed tables. A
// missing or damaged file gives empty results and a log line; no DTD or
// external entity is ever loaded.

#include <map>
#include <string>

class XMLParser
{
public:
    XMLParser();
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // For every element named elementName, in document order, one entry per
    // child element: its name and text (two children of one name give two
    // entries). entries is emptied first.
    void Parse(const char* elementName, std::multimap<std::string, std::string>& entries);
    // Table numbers to names and to key columns; nothing unless the file
    // has exactly one "TableCount" entry. A table without both children is
    // left out; the last of several children of one name counts.
    void FillTicketTypeandPrimaryKey(std::map<int, std::string>& tableNames, std::map<int, std::string>& primaryKeys);

private:
    bool m_initialised = false;
};
