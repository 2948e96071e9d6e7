/*
 * Reads table descriptions from an XML file in the working directory. Both public lookups hand a
 * name filter to ReadElements, which parses the file anew on each call and copies the children of
 * matching elements into ordinary maps, so nothing of the DOM outlives the parser. One lookup
 * returns the children of a single named element, the other pairs table numbers with table names
 * and keys. If the constructor could not start the XML library, neither lookup reads the file.
 */
#include "XMLParser.h"

#include "Logger.h"

#include "XercesSafeParsing.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <unistd.h>

using namespace xercesc;

namespace
{
const char FILE_NAME[] = "datalayer.xml";
const char TABLE_PREFIX[] = "TableName_";

// Element name to its children's entries.
typedef std::map<std::string, std::multimap<std::string, std::string>> ELEMENTS;

std::string Narrow(const XMLCh* text)
{
    if (text == nullptr)
        return std::string();
    TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// Every element in document order, however deep.
void Collect(const DOMDocument& document, const std::function<bool(const std::string&)>& wanted,
             ELEMENTS& elements)
{
    const XMLCh any[] = {chAsterisk, chNull};
    const DOMNodeList* all = document.getElementsByTagName(any);
    for (XMLSize_t i = 0; i < all->getLength(); ++i)
    {
        const DOMNode* element = all->item(i);
        const std::string name = Narrow(element->getNodeName());
        // Whitespace alone counts as a child node, so such an element still gets a map entry, with
        // no items in it. An element with no child at all gets none.
        if (!wanted(name) || !element->hasChildNodes())
            continue;
        // Elements that share a name add to one multimap, so repeated blocks are merged in
        // document order.
        auto& entries = elements[name];
        for (const DOMNode* item = element->getFirstChild(); item != nullptr; item = item->getNextSibling())
            if (item->getNodeType() == DOMNode::ELEMENT_NODE)
                entries.emplace(Narrow(item->getNodeName()), Narrow(item->getTextContent()));
    }
}

std::string FilePath()
{
    char folder[1024];
    if (getcwd(folder, sizeof(folder)) == nullptr)
        return std::string();
    return std::string(folder) + "/" + FILE_NAME;
}

// The entries of the wanted elements of the working directory's file;
// nothing, with a log line, when it is missing or cannot be parsed.
ELEMENTS ReadElements(const std::function<bool(const std::string&)>& wanted)
{
    ELEMENTS elements;
    Logger* logger = Logger::Initialise();
    const std::string path = FilePath();
    if (path.empty() || access(path.c_str(), R_OK) != 0)
    {
        logger->Log(1, L"Table description file \"%s\" cannot be read", path.empty() ? FILE_NAME : path);
        return elements;
    }
    try
    {
        XercesDOMParser parser;
        const CSafeParserSettings settings(parser);
        TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
        LocalFileInputSource source(wide.str());
        parser.parse(source);
        if (const DOMDocument* document = parser.getDocument())
            Collect(*document, wanted, elements);
    }
    catch (const SAXParseException& error)
    {
        logger->Log(1, L"Table description file \"%s\" is damaged at line %d: %s", path,
                    static_cast<int>(error.getLineNumber()), Narrow(error.getMessage()));
        // Drops what was collected before the error, so the caller never works with part of a
        // file.
        elements.clear();
    }
    catch (const XMLException& error)
    {
        logger->Log(1, L"Table description file \"%s\" cannot be read: %s", path, Narrow(error.getMessage()));
        elements.clear();
    }
    catch (...)
    {
        logger->Log(1, L"Table description file \"%s\" cannot be read", path);
        elements.clear();
    }
    return elements;
}

// The table number of an element named "TableName_<i>", or 0.
int TableNumber(const std::string& name)
{
    const size_t prefix = sizeof(TABLE_PREFIX) - 1;
    if (name.compare(0, prefix, TABLE_PREFIX) != 0)
        return 0;
    const std::string digits = name.substr(prefix);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits.c_str(), &end, 10);
    // Writing the number back and comparing rejects spellings that strtol accepts: "TableName_07"
    // parses to 7, but "7" differs from "07", so the result is 0. Missing digits parse to 0 and
    // fail the lower limit.
    if (errno != 0 || *end != '\0' || number < 1 || number > INT_MAX || std::to_string(number) != digits)
        return 0;
    return static_cast<int>(number);
}

// The text of the last entry of a name, or null.
const std::string* Last(const std::multimap<std::string, std::string>& entries, const char* name)
{
    const auto range = entries.equal_range(name);
    // A multimap keeps equal keys in insertion order, so the item before the end of the range is
    // the last one in the document.
    return range.first == range.second ? nullptr : &std::prev(range.second)->second;
}
} // namespace

XMLParser::XMLParser()
{
    try
    {
        XMLPlatformUtils::Initialize();
        m_initialised = true;
    }
    catch (const XMLException& error)
    {
        Logger::Initialise()->Log(1, L"XML library not initialised: %s", Narrow(error.getMessage()));
    }
}

XMLParser::~XMLParser()
{
    // Xerces counts its Initialize calls, so Terminate may only answer one that succeeded.
    if (m_initialised)
        XMLPlatformUtils::Terminate();
}

void XMLParser::Parse(const char* elementName, std::multimap<std::string, std::string>& entries)
{
    entries.clear();
    if (!m_initialised || elementName == nullptr)
        return;
    // Only the first 99 characters of the request count; a longer one matches an element whose
    // whole name is those 99.
    const std::string wantedName = std::string(elementName).substr(0, 99);
    ELEMENTS elements = ReadElements([&](const std::string& name) { return name == wantedName; });
    // Indexing creates an empty multimap when the element was not found, so entries then stays
    // empty.
    entries = std::move(elements[wantedName]);
}

void XMLParser::FillTicketTypeandPrimaryKey(std::map<int, std::string>& tableNames,
                                            std::map<int, std::string>& primaryKeys)
{
    if (!m_initialised)
        return;
    const ELEMENTS elements = ReadElements(
        [](const std::string& name) { return name == "TableCount" || TableNumber(name) != 0; });
    const auto counted = elements.find("TableCount");
    if (counted == elements.end() || counted->second.size() != 1)
        return;
    // Text that does not start with a number gives 0, and the limit below then skips every table.
    const long count = std::strtol(counted->second.begin()->second.c_str(), nullptr, 10);
    // Only tables the file names can be found: the walk is over them.
    for (const auto& element : elements)
    {
        const int table = TableNumber(element.first);
        // The count limits the table number, not how many tables are taken: with 3, TableName_1
        // and TableName_3 are used even if TableName_2 is missing, and TableName_4 is skipped.
        if (table == 0 || table > count)
            continue;
        const std::string* name = Last(element.second, "tName");
        const std::string* key = Last(element.second, "pKey");
        if (name == nullptr || key == nullptr)
            continue;
        // Both maps get the number or neither does. They are not cleared first, and emplace leaves
        // a number the caller already holds unchanged.
        tableNames.emplace(table, *name);
        primaryKeys.emplace(table, *key);
    }
}
