#pragma once

#include "jdf/Exception.h"
#include "jdf/WString.h"

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace pugi
{
struct xml_node_struct;
}

namespace JDF
{

class DocumentData;
class JDFDoc;
class KElement;

using vElement = std::vector<KElement>;

// A handle on one element of a document: the shared document and the node.
// Copies share the element. Reads on a null handle give defaults (empty
// text, false, 0, a null element); writes on a null handle throw a
// JDFException. Names and namespace URIs are passed as views (a wide
// literal or any wide string). Names are qualified names as written ("ZQL:Foo" stays
// "ZQL:Foo"); a namespace URI, where given, also lets a prefixed element or
// attribute of that namespace match its local name.
class KElement
{
public:
    KElement() = default;
    virtual ~KElement() = default;
    KElement(const KElement&) = default;
    KElement& operator=(const KElement&) = default;

    bool isNull() const { return m_node == nullptr; }
    bool operator==(const KElement& other) const { return m_node == other.m_node; }
    bool operator!=(const KElement& other) const { return m_node != other.m_node; }

    WString GetNodeName() const;
    WString GetLocalName() const;
    WString GetNamespaceURI() const;

    // Attributes
    bool HasAttribute(std::wstring_view name, std::wstring_view nsURI = {}) const;
    WString GetAttribute(std::wstring_view name, std::wstring_view nsURI = {},
                         const WString& def = WString()) const;
    int GetIntAttribute(std::wstring_view name, std::wstring_view nsURI = {}, int def = 0) const;
    double GetRealAttribute(std::wstring_view name, std::wstring_view nsURI = {}, double def = 0.0) const;
    bool GetBoolAttribute(std::wstring_view name, std::wstring_view nsURI = {}, bool def = false) const;
    // The attribute of this element or of the nearest ancestor that has it.
    WString GetInheritedAttribute(std::wstring_view name, std::wstring_view nsURI = {},
                                  const WString& def = WString()) const;
    // Whether this element or one of its ancestors has the attribute.
    bool HasAncestorAttribute(std::wstring_view name, std::wstring_view nsURI = {}) const;
    // Every attribute as name and value, in document order.
    std::vector<std::pair<WString, WString>> GetAttributeMap() const;

    void SetAttribute(std::wstring_view name, const WString& value, std::wstring_view nsURI = {});
    void SetAttribute(std::wstring_view name, int value, std::wstring_view nsURI = {});
    void SetBoolAttribute(std::wstring_view name, bool value, std::wstring_view nsURI = {});
    void SetRealAttribute(std::wstring_view name, double value, std::wstring_view nsURI = {});
    void RemoveAttribute(std::wstring_view name, std::wstring_view nsURI = {});
    // Declares a namespace prefix on this element ("xmlns:prefix").
    void AddNameSpace(std::wstring_view prefix, std::wstring_view nsURI);

    // Children and searches (elements only, in document order)
    KElement GetElement(std::wstring_view name, std::wstring_view nsURI = {}, int index = 0) const;
    vElement GetChildElementVector(std::wstring_view name = {}, std::wstring_view nsURI = {}) const;
    int NumChildElements(std::wstring_view name = {}, std::wstring_view nsURI = {}) const;
    // Deep search below this element.
    KElement GetChildByTagName(std::wstring_view name, std::wstring_view nsURI = {}, int index = 0) const;
    vElement GetChildrenByTagName(std::wstring_view name, std::wstring_view nsURI = {}) const;
    // The elements of the name (any name when empty) that have the
    // attribute, with the value when one is given: children only when
    // direct, else every element below, in document order.
    vElement GetChildrenWithAttribute(std::wstring_view name, std::wstring_view attName,
                                      std::wstring_view nsURI = {}, std::wstring_view attValue = {},
                                      bool direct = true) const;
    KElement GetParentNode() const;
    KElement GetFirstChildElement() const;
    KElement GetLastChildElement() const;
    KElement GetNextSiblingElement() const;
    JDFDoc GetOwnerDocument() const;

    KElement AppendElement(std::wstring_view name, std::wstring_view nsURI = {});
    KElement GetCreateElement(std::wstring_view name, std::wstring_view nsURI = {}, int index = 0);
    // Appends a deep copy of source (of any document), before beforeChild
    // when that is a child of this element.
    KElement CopyElement(const KElement& source);
    KElement CopyElement(const KElement& source, const KElement& beforeChild);
    // Adds source's attributes (overwriting) and copies of its children;
    // with deleteSource the source element is removed from its document.
    KElement MergeElement(const KElement& source, bool deleteSource);
    // Removes this element from its document; the handle becomes null.
    void DeleteNode();
    // Removes the index-th direct child of the name; false when there is none.
    bool RemoveChild(std::wstring_view name, std::wstring_view nsURI = {}, int index = 0);
    // Removes every child node: elements, text and comments.
    void RemoveChildren();

    // Text content
    WString GetText() const;
    void SetText(const WString& text);

    // The element as XML text, indented, without declaration; namespace
    // declarations in scope from its ancestors are repeated on it so that
    // the text stands on its own.
    WString ToString() const;

protected:
    KElement(std::shared_ptr<DocumentData> document, pugi::xml_node_struct* node)
        : m_document(std::move(document)), m_node(node)
    {
    }

    // Takes other's element when its local name is one of names (any name
    // when names is empty); throws "Invalid constructor for <className>: ..."
    void BindChecked(const KElement& other, std::initializer_list<const wchar_t*> names,
                     const wchar_t* className);
    // Throws the null-element exception when this handle is null.
    void RequireNotNull() const;

    std::shared_ptr<DocumentData> m_document;
    pugi::xml_node_struct* m_node = nullptr;

    friend class XMLDoc;
    friend class ElementAccess;
};

} // namespace JDF
