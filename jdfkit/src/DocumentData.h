#pragma once

#include "Utf8.h"
#include "jdf/KElement.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace JDF
{

// The tree that documents and element handles share.
class DocumentData
{
public:
    pugi::xml_document m_xml;
};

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

// Collects what pugixml writes.
class StringWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override { m_text.append(static_cast<const char*>(data), size); }

    std::string m_text;
};

} // namespace JDF
