#pragma once

#include "Utf8.h"
#include "jdf/KElement.h"
#include "jdf/WrittenNodes.h"

#include <pugixml.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace JDF
{

// The tree that documents and element handles share.
class DocumentData
{
public:
    pugi::xml_document m_xml;
    // Bytes the tree was parsed from (0 for a tree built in memory): what
    // writing it back reserves.
    size_t m_sourceSize = 0;
    // Children written ahead, each standing where the mark of its index is.
    std::vector<std::shared_ptr<const WrittenNodes>> m_written;
};

// The processing instruction that marks where written children stand.
constexpr const char* WRITTEN_MARK = "jdfkit-written";

// The output options every writer of a tree uses.
constexpr const char* WRITE_INDENT = "  ";
constexpr unsigned int WRITE_FORMAT = pugi::format_indent | pugi::format_no_declaration;

// Library-internal access to handles and text conversion.
class ElementAccess
{
public:
    static KElement Make(const std::shared_ptr<DocumentData>& document, pugi::xml_node node)
    {
        return node ? KElement(document, node.internal_object()) : KElement();
    }
    static pugi::xml_node Node(const KElement& element) { return pugi::xml_node(element.m_node); }
    static const std::shared_ptr<DocumentData>& Document(const KElement& element)
    {
        return element.m_document;
    }
};

// Appends what pugixml writes, a carriage return as a reference: pugixml
// writes one in text as it is, which the next read would take for a line
// end (attribute values already get a reference).
template <typename Text>
void AppendWritten(Text& text, const typename Text::value_type* data, size_t count)
{
    using Char = typename Text::value_type;
    static const Char reference[] = {'&', '#', '1', '3', ';'};
    for (const Char* end = data + count; data < end;)
    {
        const Char* cr = std::find(data, end, Char('\r'));
        text.append(data, cr);
        if (cr == end)
            break;
        text.append(reference, reference + sizeof reference / sizeof reference[0]);
        data = cr + 1;
    }
}

// Collects what pugixml writes.
class StringWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override { AppendWritten(m_text, static_cast<const char*>(data), size); }

    std::string m_text;
};

} // namespace JDF
